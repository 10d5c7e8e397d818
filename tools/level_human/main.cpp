// level_human: how often a simulated human finishes each level, for reactions of
// 200, 250 and 300 ms and timing errors (sigma) of 2.5, 5 and 8 frames.
//
//   level_human [--resources DIR] [--runs N] [--seed S] [--jobs N] [--markdown] LEVEL...
//
// The game's own chatter on standard output is sent to /dev/null; the report
// goes to the real standard output.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/files.h"
#include "engine/log.h"
#include "fork_trim.h"
#include "human_sim.h"

namespace fs = std::filesystem;
using namespace levelcheck;

namespace {

struct Options {
    std::string resourcesDir;
    HumanOptions human;
    bool markdown = false;
    std::vector<int> levels;
};

const char* kUsage =
    "usage: level_human [--resources DIR] [--runs N] [--seed S] [--jobs N] [--markdown] LEVEL...\n"
    "  --resources DIR   look for LevelDataN.xml (and everything else) in DIR before the built resources\n"
    "  --runs N          runs of every player (default 100)\n"
    "  --seed S          seed of the timing errors (default 1)\n"
    "  --jobs N          child processes at a time (default: one per core)\n"
    "  --markdown        print the report as a Markdown table\n"
    "Prints, for each level, how many runs finish for each reaction and sigma.\n";

// Accepts text only when all of it is one number within the range, and leaves value alone
// otherwise. On overflow strtol gives the largest or smallest long, which lies outside the ranges
// used here.
bool parseCount(const std::string& text, long& value, long lowest, long highest) {
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || number < lowest || number > highest) return false;
    value = number;
    return true;
}

std::optional<Options> parseArguments(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        long value = 0;
        if (arg == "--resources" && hasValue) {
            options.resourcesDir = argv[++i];
        } else if (arg == "--runs" && hasValue && parseCount(argv[++i], value, 1, 100000)) {
            options.human.runs = static_cast<int>(value);
        } else if (arg == "--seed" && hasValue && parseCount(argv[++i], value, 0, 1L << 30)) {
            options.human.seed = static_cast<std::uint64_t>(value);
        } else if (arg == "--jobs" && hasValue && parseCount(argv[++i], value, 1, 1024)) {
            options.human.jobs = static_cast<int>(value);
        } else if (arg == "--markdown") {
            options.markdown = true;
        } else if (parseCount(arg, value, 1, 100000)) {
            // A bare number is a level; order and repeats carry over to the report.
            options.levels.push_back(static_cast<int>(value));
        } else {
            return std::nullopt;
        }
    }
    if (options.levels.empty()) return std::nullopt;
    if (!options.resourcesDir.empty() && !fs::is_directory(options.resourcesDir)) return std::nullopt;
    return options;
}

FILE* keepReportStream() {
    // Text still buffered would otherwise follow the descriptor to /dev/null once it is
    // redirected.
    std::fflush(stdout);
    const int report = ::dup(STDOUT_FILENO);
    const int devNull = ::open("/dev/null", O_WRONLY);
    if (report < 0 || devNull < 0) return stdout;
    ::dup2(devNull, STDOUT_FILENO);
    ::close(devNull);
    // The duplicate still leads to the real standard output after descriptor 1 has been replaced.
    FILE* stream = ::fdopen(report, "w");
    return stream ? stream : stdout;
}

std::string makeScratchDir() {
    std::string pattern =
        (fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp") + std::string("/wobbity-human-XXXXXX");
    // mkdtemp writes the name it chose over the six X's in pattern itself; an empty result means
    // failure.
    return ::mkdtemp(pattern.data()) ? pattern : "";
}

// The text form starts a new group whenever the reaction differs from the previous result's, so
// results must come grouped by reaction. A line reads like "level 3: 200 ms 90 80 60, 250 ms 70 55
// 40".
std::string formatLevel(int level, const std::vector<HumanResult>& results, bool markdown) {
    char text[64];
    std::snprintf(text, sizeof text, markdown ? "| %d |" : "level %d:", level);
    std::string out = text;
    int lastReaction = -1;
    for (const HumanResult& r : results) {
        if (markdown) {
            std::snprintf(text, sizeof text, " %d |", r.finished);
        } else if (r.player.reactionFrames != lastReaction) {
            // Reactions are kept in frames of 1/60 s: 12 frames become 12 * 1000 / 60 = 200 ms. A
            // lastReaction of -1 marks the first group, which takes no comma before it.
            std::snprintf(text, sizeof text, "%s %d ms %d", lastReaction < 0 ? "" : ",",
                          r.player.reactionFrames * 1000 / 60, r.finished);
        } else {
            std::snprintf(text, sizeof text, " %d", r.finished);
        }
        out += text;
        lastReaction = r.player.reactionFrames;
    }
    // The first result's run count stands for the whole line; Markdown rows leave this note out.
    std::snprintf(text, sizeof text, " (of %d, sigma 2.5 / 5 / 8 frames)",
                  results.empty() ? 0 : results.front().runs);
    if (!markdown) out += text;
    return out + "\n";
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parseArguments(argc, argv);
    if (!options) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Done before the game code is called, so that its output cannot mix with the report.
    FILE* report = keepReportStream();
    engine::setMinimumLogLevel(engine::LogLevel::Warning);
    const std::string scratch = makeScratchDir();
    if (scratch.empty()) {
        std::fprintf(stderr, "level_human: no scratch folder could be made\n");
        return 1;
    }
    RunSetup setup;
    if (!options->resourcesDir.empty()) setup.searchPaths.push_back(options->resourcesDir);
    setup.searchPaths.push_back(WOBBITY_RESOURCES_DIR);
    // The settings lie inside the scratch folder, so the removal at the end takes them along.
    setup.settingsDir = scratch + "/settings";
    fs::create_directories(setup.settingsDir);
    engine::FileUtils::getInstance()->setSearchPaths(setup.searchPaths);

    leaveOutOfForks();

    const std::vector<HumanPlayer> players = standardPlayers();
    if (options->markdown) {
        // The heading is fixed: its nine columns fit only while standardPlayers goes through the
        // sigmas within each reaction in this order.
        std::fputs(
            "| Level | 200 ms, σ 2.5 | σ 5 | σ 8 | 250 ms, σ 2.5 | σ 5 | σ 8 | 300 ms, σ 2.5 | σ 5 | σ 8 |\n"
            "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n",
            report);
    }
    for (const int level : options->levels) {
        const std::vector<HumanResult> results =
            simulateHumans(setup, scratch, level, players, options->human);
        std::fputs(formatLevel(level, results, options->markdown).c_str(), report);
        // Shows each level as soon as it is done, and empties the buffer before the next level's
        // child processes can inherit a copy of it.
        std::fflush(report);
    }
    std::error_code ignored;
    // With an error_code remove_all reports failure instead of throwing, so a leftover folder does
    // not change the exit status.
    fs::remove_all(scratch, ignored);
    return 0;
}
