// level_check: proves that levels can be finished, by playing them with the
// real game code on the headless backend, and measures how forgiving they are.
//
//   level_check [--resources DIR] [--solutions DIR] [--forgiveness N] [--jobs N] [--markdown] LEVEL...
//   level_check [--resources DIR] --replay FILE LEVEL
//
// For each level it checks the file's rules, searches for taps that finish
// it, writes them as a wobbity script (DIR/LevelDataN.solution) and reports
// the level's length, taps, the tightest tap window and the points scored.
// The game's own chatter on standard output is sent to /dev/null; the report
// goes to the real standard output.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "check_report.h"
#include "engine/files.h"
#include "engine/log.h"
#include "solution_script.h"

namespace fs = std::filesystem;
using namespace levelcheck;

namespace {

struct Options {
    std::string resourcesDir;
    std::string solutionsDir;
    std::string replayPath;
    int forgiveness = 60;
    int jobs = 0;
    bool markdown = false;
    bool verbose = false;
    std::vector<int> levels;
};

const char* kUsage =
    "usage: level_check [--resources DIR] [--solutions DIR] [--forgiveness N] [--jobs N] [--markdown] "
    "LEVEL...\n"
    "       level_check [--resources DIR] --replay FILE LEVEL\n"
    "  --resources DIR   look for LevelDataN.xml (and everything else) in DIR before the built resources\n"
    "  --solutions DIR   write each solution to DIR/LevelDataN.solution (a wobbity script)\n"
    "  --forgiveness N   try every tap up to N frames earlier and later (default 60, 0 skips it)\n"
    "  --jobs N          child processes at a time (default: one per core)\n"
    "  --markdown        print the report as a Markdown table\n"
    "  --verbose         also list every tap with its window\n"
    "  --replay FILE     play a solution script instead of searching, and say whether it finishes\n"
    "Exit status: 0 when every level keeps the rules and can be finished, 1 otherwise, 2 for bad usage.\n";

bool parseCount(const std::string& text, int& value, int lowest) {
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || number < lowest || number > 100000) return false;
    value = static_cast<int>(number);
    return true;
}

std::optional<Options> parseArguments(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--resources" && hasValue) {
            options.resourcesDir = argv[++i];
        } else if (arg == "--solutions" && hasValue) {
            options.solutionsDir = argv[++i];
        } else if (arg == "--replay" && hasValue) {
            options.replayPath = argv[++i];
        } else if (arg == "--forgiveness" && hasValue) {
            if (!parseCount(argv[++i], options.forgiveness, 0)) return std::nullopt;
        } else if (arg == "--jobs" && hasValue) {
            if (!parseCount(argv[++i], options.jobs, 1)) return std::nullopt;
        } else if (arg == "--markdown") {
            options.markdown = true;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else {
            int level = 0;
            if (!parseCount(arg, level, 1)) return std::nullopt;
            options.levels.push_back(level);
        }
    }
    if (options.levels.empty()) return std::nullopt;
    if (!options.replayPath.empty() && options.levels.size() != 1) return std::nullopt;
    if (!options.resourcesDir.empty() && !fs::is_directory(options.resourcesDir)) return std::nullopt;
    return options;
}

// The game prints to standard output as it plays; the report keeps the real one.
FILE* keepReportStream() {
    std::fflush(stdout);
    const int report = ::dup(STDOUT_FILENO);
    const int devNull = ::open("/dev/null", O_WRONLY);
    if (report < 0 || devNull < 0) return stdout;
    ::dup2(devNull, STDOUT_FILENO);
    ::close(devNull);
    FILE* stream = ::fdopen(report, "w");
    return stream ? stream : stdout;
}

std::string makeScratchDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = fs::is_directory("/dev/shm") ? "/dev/shm" : (tmp && *tmp ? tmp : "/tmp");
    std::string pattern = base + "/wobbity-level-check-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        pattern = "/tmp/wobbity-level-check-XXXXXX";
        if (!::mkdtemp(pattern.data())) return "";
    }
    return pattern;
}

int replay(const Options& options, const CheckSetup& setup, FILE* report) {
    std::ifstream in(options.replayPath);
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    const std::optional<ScriptPlan> plan = in ? readSolutionScript(text.str(), error) : std::nullopt;
    if (!plan) {
        std::fprintf(stderr, "level_check: %s: %s\n", options.replayPath.c_str(),
                     in ? error.c_str() : "cannot be read");
        return 2;
    }
    const JobResult result = playPlan(setup.run, options.levels.front(), plan->taps, plan->frames);
    const bool finished = result.standing == static_cast<int>(Standing::Finished);
    std::fprintf(report, "level %d: %s in frame %d, score %d\n", options.levels.front(),
                 finished ? "finished"
                          : (result.standing == static_cast<int>(Standing::Lost) ? "lost" : "not finished"),
                 result.frame, result.score);
    return finished ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parseArguments(argc, argv);
    if (!options) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    FILE* report = keepReportStream();
    engine::setMinimumLogLevel(engine::LogLevel::Warning);
    const std::string scratch = makeScratchDir();
    if (scratch.empty()) {
        std::fprintf(stderr, "level_check: no scratch folder could be made\n");
        return 1;
    }
    CheckSetup setup;
    if (!options->resourcesDir.empty()) setup.run.searchPaths.push_back(options->resourcesDir);
    setup.run.searchPaths.push_back(WOBBITY_RESOURCES_DIR);
    setup.run.settingsDir = scratch + "/settings";
    fs::create_directories(setup.run.settingsDir);
    setup.scratchDir = scratch;
    setup.jobs = options->jobs;
    setup.forgiveness = options->forgiveness;
    engine::FileUtils::getInstance()->setSearchPaths(setup.run.searchPaths);

    int status = 0;
    if (!options->replayPath.empty()) {
        status = replay(*options, setup, report);
    } else {
        std::vector<LevelReport> reports;
        for (const int level : options->levels) {
            reports.push_back(checkLevel(setup, level));
            const LevelReport& r = reports.back();
            if (r.solution && !options->solutionsDir.empty()) {
                const fs::path out =
                    fs::path(options->solutionsDir) / ("LevelData" + std::to_string(level) + ".solution");
                std::ofstream(out) << writeSolutionScript(level, *r.solution);
            }
            if (options->verbose) std::fputs(formatTaps(r).c_str(), report);
            if (!r.passed()) status = 1;
        }
        std::fputs(formatReport(reports, options->markdown).c_str(), report);
    }
    std::fflush(report);
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return status;
}
