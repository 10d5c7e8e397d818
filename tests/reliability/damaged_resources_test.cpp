// Missing and broken resources: the program runs on a copy of the resources
// tree with pictures, sounds or fonts removed or replaced by garbage, and
// must still bring up every screen and play, naming each bad file once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "reliability_support.h"

namespace {

namespace fs = std::filesystem;

// Every screen: menu, consent panel, help, credits, level selection, level 1 with the pause pop-up, home.
const char* const kTour =
    "wait 5.5\n"
    "tap 96 238.9\nwait 0.5\nkey back\nwait 0.5\n"
    "tap 67.2 64\nwait 1\ntap 384 512\nwait 1\n"
    "tap 288 238.9\nwait 1\nkey back\nwait 1\n"
    "tap 573.6 236.8\nwait 1\ntap 204 544\nwait 1.5\n"
    "tap 384 512\nwait 1\nkey back\nwait 1\ntap 48 704\nwait 1.5\n";
const char* const kScreens[] = {"LoadingScene", "HelpScene", "CreditScreen", "LevelsScene", "GameScene"};

enum class Damage { Removed, Garbage };

bool isSound(const std::string& name) {
    return name.ends_with(".mp3") || name.ends_with(".wav");
}

// The pictures, sounds and fonts of the built tree, as names relative to it.
std::vector<std::string> mediaFiles() {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(WOBBITY_RESOURCES_DIR)) {
        const std::string name = fs::relative(entry.path(), WOBBITY_RESOURCES_DIR).string();
        if (!entry.is_regular_file()) continue;
        for (const char* kind : {".png", ".jpg", ".mp3", ".wav", ".ttf"}) {
            if (name.ends_with(kind)) names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Bytes that start like the real format and then make no sense.
std::string garbageFor(const std::string& name) {
    std::mt19937 random(static_cast<unsigned>(std::hash<std::string>{}(name)));
    std::string bytes =
        name.ends_with(".png") ? "\x89PNG\r\n\x1a\n" : (isSound(name) ? "ID3\x03" : "\0\1\0\0");
    for (int i = 0; i < 600; ++i) bytes += static_cast<char>(random() & 0xFF);
    return bytes;
}

struct Outcome {
    std::string label;
    std::vector<std::string> problems;  // empty: all well
};

Outcome runDamaged(const std::vector<std::string>& files, Damage damage, const std::string& label) {
    Outcome outcome{label, {}};
    e2e::TempFolder folder;
    const fs::path tree = folder.path() / "Resources";
    fs::copy(WOBBITY_RESOURCES_DIR, tree, fs::copy_options::recursive);
    for (const std::string& name : files) {
        if (damage == Damage::Removed) {
            fs::remove(tree / name);
        } else {
            std::ofstream(tree / name, std::ios::binary | std::ios::trunc) << garbageFor(name);
        }
    }
    folder.write("tour.txt", kTour);
    const e2e::RunResult run =
        e2e::runWobbity({"--headless", "--script", "tour.txt", "--trace", "trace.jsonl", "--settings-dir",
                         folder.file("settings"), "--resources", tree.string()},
                        folder);
    if (run.status != 0) outcome.problems.push_back("exit status " + std::to_string(run.status));
    if (run.err.find("Sanitizer") != std::string::npos ||
        run.err.find("runtime error") != std::string::npos) {
        outcome.problems.push_back("sanitizer report: " + run.err.substr(0, 2000));
    }
    const std::string trace = e2e::readFile(folder.file("trace.jsonl"));
    for (const char* screen : kScreens) {
        if (trace.find("\"name\":\"" + std::string(screen) + "\"") == std::string::npos) {
            outcome.problems.push_back(std::string(screen) + " never came up");
        }
    }
    if (trace.find("\"state\":\"running\",\"level\":1") == std::string::npos) {
        outcome.problems.push_back("level 1 was not played");
    }
    // One line for each bad file (sounds: one from each of the two decoders, music and effects).
    const std::vector<std::string> lines = run.errLines();
    for (const std::string& name : files) {
        const auto naming = std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(name) != std::string::npos;
        });
        if (naming > (isSound(name) ? 2 : 1)) {
            outcome.problems.push_back(name + " named in " + std::to_string(naming) + " log lines");
        }
    }
    return outcome;
}

struct Job {
    std::vector<std::string> files;
    Damage damage;
    std::string label;
};

// Runs the jobs a few at a time; each program is a process of its own.
std::vector<Outcome> runAll(const std::vector<Job>& jobs) {
    std::vector<Outcome> outcomes(jobs.size());
    std::size_t next = 0;
    std::mutex lock;
    const unsigned workers = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 8u);
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
            for (;;) {
                std::size_t mine = 0;
                {
                    std::lock_guard<std::mutex> guard(lock);
                    if (next == jobs.size()) return;
                    mine = next++;
                }
                outcomes[mine] = runDamaged(jobs[mine].files, jobs[mine].damage, jobs[mine].label);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    return outcomes;
}

TEST(DamagedResources, EveryScreenComesUpAndTheGamePlaysWithFilesRemovedOrGarbled) {
    const std::vector<std::string> media = mediaFiles();
    ASSERT_GT(media.size(), 50u) << "the resources tree is not built";
    // Only the named folder is searched, so a removed file cannot be found in the built tree.
    ::setenv("WOBBITY_RESOURCES_ONLY", "1", 1);

    std::vector<Job> jobs = {{media, Damage::Removed, "every picture, sound and font removed"},
                             {media, Damage::Garbage, "every picture, sound and font garbled"}};
    std::vector<std::string> singles = media;
    if (!reliability::isSoak()) {
        // A seeded handful here; scripts/soak takes every file, both ways.
        std::shuffle(singles.begin(), singles.end(), std::mt19937(7));
        singles.resize(4);
    }
    for (const std::string& name : singles) {
        jobs.push_back({{name}, Damage::Removed, name + " removed"});
        jobs.push_back({{name}, Damage::Garbage, name + " garbled"});
    }
    const std::vector<Outcome> outcomes = runAll(jobs);
    ::unsetenv("WOBBITY_RESOURCES_ONLY");

    for (const Outcome& outcome : outcomes) {
        for (const std::string& problem : outcome.problems) ADD_FAILURE() << outcome.label << ": " << problem;
    }
    std::printf("damaged resources: %zu runs (%zu single files of %zu, both ways), every screen came up\n",
                outcomes.size(), singles.size(), media.size());
}

}  // namespace
