// Abuse and determinism through the built program: a seeded monkey run of
// random input across every screen, after which the game must still reach
// the menu and start a level; the same script twice gives the same trace.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "monkey.h"
#include "reliability_support.h"

namespace {

using e2e::TempFolder;

constexpr std::uint32_t kSeed = 20261222;

// Frame and fields of a trace line, read without a JSON library: the writer
// puts "frame" first and quotes names plainly.
long frameOf(const std::string& line) {
    return std::atol(line.c_str() + line.find(':') + 1);
}

std::string fieldOf(const std::string& line, const std::string& key) {
    const std::string tag = "\"" + key + "\":\"";
    const std::size_t start = line.find(tag);
    if (start == std::string::npos) return "";
    const std::size_t from = start + tag.size();
    return line.substr(from, line.find('"', from) - from);
}

e2e::RunResult runScript(const TempFolder& folder, const std::string& script, const std::string& trace) {
    folder.write("script.txt", script);
    // Every level unlocked, so the level selection leads anywhere.
    return e2e::runWobbity({"--headless", "--script", "script.txt", "--trace", trace, "--settings-dir",
                            folder.file("settings"), "--setting", "Level=16"},
                           folder);
}

void expectNoSanitizerReport(const e2e::RunResult& run) {
    EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err.substr(0, 4000);
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err.substr(0, 4000);
}

// One run of the monkey with the given seed.
void monkeyRun(std::uint32_t seed, std::int64_t frames) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const reliability::MonkeyScript monkey = reliability::monkeyScript(seed, frames);
    TempFolder folder;
    const e2e::RunResult run = runScript(folder, monkey.text, "trace.jsonl");
    ASSERT_EQ(run.status, 0) << run.err.substr(0, 4000);
    expectNoSanitizerReport(run);

    std::set<std::string> scenes;
    std::vector<std::string> sceneOrder;
    bool startedLevelOne = false;
    long lastFrame = 0;
    for (const std::string& line : e2e::readLines(folder.file("trace.jsonl"))) {
        lastFrame = frameOf(line);
        if (line.find("\"ev\":\"flow\"") != std::string::npos)
            scenes.insert("flow " + fieldOf(line, "state"));
        if (line.find("\"ev\":\"scene\"") != std::string::npos) {
            scenes.insert(fieldOf(line, "name"));
            sceneOrder.push_back(fieldOf(line, "name"));
        }
        if (lastFrame >= monkey.randomFrames &&
            line.find("\"state\":\"countdown\",\"level\":1") != std::string::npos) {
            startedLevelOne = true;
        }
    }
    EXPECT_GE(lastFrame, frames);
    // The ending went menu, level selection, level 1.
    ASSERT_GE(sceneOrder.size(), 3u);
    const std::string menu = sceneOrder[sceneOrder.size() - 3];
    EXPECT_TRUE(menu == "MenuScene" || menu == "MenuLayer") << menu;
    EXPECT_EQ(sceneOrder[sceneOrder.size() - 2], "LevelsScene");
    EXPECT_EQ(sceneOrder.back(), "GameScene");
    EXPECT_TRUE(startedLevelOne);
    std::string visited;
    for (const std::string& scene : scenes) visited += " " + scene;
    std::printf("monkey: %lld random frames, seed %u, %zu scene changes, screens:%s\n",
                static_cast<long long>(monkey.randomFrames), seed, sceneOrder.size(), visited.c_str());
    for (const char* screen : {"MenuScene", "LevelsScene", "GameScene", "HelpScene", "CreditScreen",
                               "flow paused", "flow failed"}) {
        EXPECT_EQ(scenes.count(screen), 1u) << screen << " never reached";
    }
}

TEST(MonkeyRun, RandomInputCrashesNothingAndTheGameStillReachesTheMenuAndStartsALevel) {
    // WOBBITY_MONKEY_SEED replays one seed (a failure names it).
    if (const char* seed = std::getenv("WOBBITY_MONKEY_SEED")) {
        monkeyRun(static_cast<std::uint32_t>(std::strtoul(seed, nullptr, 10)),
                  reliability::scaled(8000, 100000));
        return;
    }
    const int runs = reliability::scaled(1, 3);
    for (int i = 0; i < runs; ++i)
        monkeyRun(kSeed + 7u * static_cast<std::uint32_t>(i), reliability::scaled(8000, 100000));
}

TEST(Determinism, TheSameScriptGivesAByteIdenticalTraceTwice) {
    const reliability::MonkeyScript monkey = reliability::monkeyScript(kSeed + 1, 3000);
    TempFolder first;
    TempFolder second;
    ASSERT_EQ(runScript(first, monkey.text, "trace.jsonl").status, 0);
    ASSERT_EQ(runScript(second, monkey.text, "trace.jsonl").status, 0);
    // The settings folder is named in no record, so the two folders cannot differ in the trace.
    const std::string a = e2e::readFile(first.file("trace.jsonl"));
    const std::string b = e2e::readFile(second.file("trace.jsonl"));
    EXPECT_GT(a.size(), 1000u);
    EXPECT_TRUE(a == b) << "traces differ (" << a.size() << " and " << b.size() << " bytes)";
}

}  // namespace
