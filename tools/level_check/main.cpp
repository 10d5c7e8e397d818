// level_check: proves that levels can be finished, by playing them with the
// real game code on the headless backend, and measures how forgiving they are.
//
//   level_check [--resources DIR] [--solutions DIR] [--forgiveness N] [--jobs N] [--markdown] LEVEL...
//   level_check [--resources DIR] --replay FILE LEVEL
//   level_check --help | --version
//
// For each level it checks the file's rules, searches for taps that finish
// it, writes them as a wobbity script (DIR/LevelDataN.solution) and reports
// the level's length, taps, the tightest tap window and the points scored.
// The game's own chatter on standard output is sent to /dev/null; the report
// goes to the real standard output.
#include <fcntl.h>
#include <sys/prctl.h>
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
#include "command_line.h"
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
    "Usage: level_check [OPTION]... LEVEL...\n"
    "       level_check [--resources DIR] --replay FILE LEVEL\n"
    "Proves that levels can be finished, by playing them with the game's own code, and measures how\n"
    "forgiving they are. Every option also takes its value after '=' (--jobs=4).\n"
    "\n"
    "  --resources DIR   look for LevelDataN.xml (and everything else) in DIR before the built resources\n"
    "  --solutions DIR   write each solution to DIR/LevelDataN.solution (a wobbity script)\n"
    "  --forgiveness N   try every tap up to N frames earlier and later (default 60, 0 skips it)\n"
    "  --jobs N          child processes at a time (default: one per core)\n"
    "  --markdown        print the report as a Markdown table\n"
    "  --verbose         also list every tap with its window\n"
    "  --replay FILE     play a solution script instead of searching, and say whether it finishes\n"
    "  --help            show this help\n"
    "  --version         show the version\n"
    "\n"
    "Exit status: 0 when every level keeps the rules and can be finished, 1 otherwise, 2 for bad usage.\n";

// Level numbers, frames of forgiveness and jobs: more than this is a typo.
constexpr std::int64_t kLargestCount = 100000;

bool takeCount(const std::string& text, std::int64_t lowest, std::int64_t highest, const char* what,
               int& field, std::string& error) {
    std::int64_t value = 0;
    if (!cli::takeInteger(text, lowest, highest, what, value, error)) return false;
    field = static_cast<int>(value);
    return true;
}

bool takePath(const std::string& text, const char* what, std::string& field, std::string& error) {
    if (text.empty()) {
        error = std::string(what) + " needs a non-empty value";
        return false;
    }
    field = text;
    return true;
}

// Help and version are the caller's; an error is one line.
cli::Parsed parseArguments(const std::vector<std::string>& args, Options& options) {
    const std::vector<cli::Option> table = {
        {"--resources", true,
         [&](const std::string& v, std::string& e) {
             return takePath(v, "--resources", options.resourcesDir, e);
         }},
        {"--solutions", true,
         [&](const std::string& v, std::string& e) {
             return takePath(v, "--solutions", options.solutionsDir, e);
         }},
        {"--replay", true,
         [&](const std::string& v, std::string& e) {
             return takePath(v, "--replay", options.replayPath, e);
         }},
        {"--forgiveness", true,
         [&](const std::string& v, std::string& e) {
             return takeCount(v, 0, kLargestCount, "--forgiveness", options.forgiveness, e);
         }},
        {"--jobs", true,
         [&](const std::string& v, std::string& e) {
             return takeCount(v, 1, kLargestCount, "--jobs", options.jobs, e);
         }},
        {"--markdown", false, [&](const std::string&, std::string&) { return options.markdown = true; }},
        {"--verbose", false, [&](const std::string&, std::string&) { return options.verbose = true; }},
    };
    const auto level = [&](const std::string& v, std::string& e) {
        int number = 0;
        if (!takeCount(v, 1, kLargestCount, "LEVEL", number, e)) return false;
        options.levels.push_back(number);
        return true;
    };
    cli::Parsed parsed = cli::parse(args, table, level);
    if (parsed.outcome != cli::Outcome::Run) return parsed;
    const auto failure = [](std::string error) { return cli::Parsed{cli::Outcome::Error, std::move(error)}; };
    if (options.levels.empty()) return failure("no LEVEL given (see --help)");
    if (!options.replayPath.empty() && options.levels.size() != 1) {
        return failure("--replay plays exactly one LEVEL");
    }
    std::error_code unusable;  // too long, a loop of links, no permission: as good as no folder
    if (!options.resourcesDir.empty() && !fs::is_directory(options.resourcesDir, unusable)) {
        return failure("--resources: '" + options.resourcesDir + "' is not a folder");
    }
    return parsed;
}

// The game prints to standard output as it plays; the report keeps the real one.
FILE* keepReportStream() {
    std::fflush(stdout);
    const int report = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);  // not for the levels' processes
    const int devNull = ::open("/dev/null", O_WRONLY);
    if (report < 0 || devNull < 0) return stdout;
    ::dup2(devNull, STDOUT_FILENO);
    ::close(devNull);
    FILE* stream = ::fdopen(report, "w");
    return stream ? stream : stdout;
}

std::string makeScratchDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::error_code ignored;
    std::string base = fs::is_directory("/dev/shm", ignored) ? "/dev/shm" : (tmp && *tmp ? tmp : "/tmp");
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
    if (argc == 2 && std::string(argv[1]) == kLevelProcessOption) {  // started by checkLevels
        std::fflush(stdout);
        const int answer = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        const int devNull = ::open("/dev/null", O_WRONLY);
        if (answer < 0 || devNull < 0) return 1;
        ::dup2(devNull, STDOUT_FILENO);  // the game's chatter
        ::close(devNull);
        engine::setMinimumLogLevel(engine::LogLevel::Warning);
        ::prctl(PR_SET_NAME, "level_check");  // started as /proc/self/exe, it would be "exe"
        return runLevelProcess(STDIN_FILENO, answer, kLevelProcessPlacesFd);
    }
    Options options;
    const cli::Parsed parsed = parseArguments(std::vector<std::string>(argv + 1, argv + argc), options);
    if (const std::optional<int> status = cli::earlyExit(parsed, "level_check", kUsage)) return *status;
    FILE* report = keepReportStream();
    engine::setMinimumLogLevel(engine::LogLevel::Warning);
    const std::string scratch = makeScratchDir();
    if (scratch.empty()) {
        std::fprintf(stderr, "level_check: no scratch folder could be made\n");
        return 1;
    }
    CheckSetup setup;
    if (!options.resourcesDir.empty()) setup.run.searchPaths.push_back(options.resourcesDir);
    setup.run.searchPaths.push_back(WOBBITY_RESOURCES_DIR);
    setup.run.settingsDir = scratch + "/settings";
    std::error_code unmade;  // the settings store warns when it cannot save there
    fs::create_directories(setup.run.settingsDir, unmade);
    setup.scratchDir = scratch;
    setup.jobs = options.jobs;
    setup.forgiveness = options.forgiveness;
    // Levels side by side are each checked in a process of this very program started afresh (the
    // same file even when a build replaces it meanwhile).
    setup.levelProgram = "/proc/self/exe";
    engine::FileUtils::getInstance()->setSearchPaths(setup.run.searchPaths);

    int status = 0;
    if (!options.replayPath.empty()) {
        status = replay(options, setup, report);
    } else {
        const std::vector<LevelReport> reports = checkLevels(setup, options.levels);
        for (const LevelReport& r : reports) {
            const int level = r.level;
            if (r.solution && !options.solutionsDir.empty()) {
                const fs::path out =
                    fs::path(options.solutionsDir) / ("LevelData" + std::to_string(level) + ".solution");
                std::ofstream(out) << writeSolutionScript(level, *r.solution);
            }
            if (options.verbose) std::fputs(formatTaps(r).c_str(), report);
            if (!r.passed()) status = 1;
        }
        std::fputs(formatReport(reports, options.markdown).c_str(), report);
    }
    std::fflush(report);
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return status;
}
