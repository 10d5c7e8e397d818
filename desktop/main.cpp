// wobbity: the desktop program. Players start it to play; testers and tools
// run it headless from a script and read what happened from its trace.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "AppDelegate.h"
#include "Replay.h"
#include "ReplayDriver.h"
#include "RunRecorder.h"
#include "desktop_run.h"
#include "desktop_services.h"
#include "engine/clock.h"
#include "engine/director.h"
#include "engine/files.h"
#include "engine/log.h"
#include "engine/settings.h"
#include "options.h"
#include "replay_verifier.h"
#include "sdl_backend.h"
#include "search_paths.h"
#include "trace_writer.h"
#include "window_memory.h"

namespace {

using desktop::Options;

constexpr int kExitBadUsage = 2;
constexpr int kExitCannotRun = 1;
// A headless run's day starts at noon and goes on with the game clock.
constexpr int kHeadlessStartOfDay = 12 * 60 * 60;
constexpr int kSecondsPerDay = 24 * 60 * 60;
// How long the program's end waits for a best run being checked.
constexpr double kLongestVerifySeconds = 30.0;

int fail(int status, const std::string& message) {
    std::fprintf(stderr, "wobbity: %s\n", message.c_str());
    return status;
}

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// The same script must give the same trace, so nothing a headless run does
// may depend on the wall clock: the time of day follows the game's time.
void useGameTimeOfDay() {
    engine::setLocalTimeOfDaySource([] {
        const auto seconds = static_cast<long long>(engine::Director::getInstance()->getTotalTime());
        return static_cast<int>((kHeadlessStartOfDay + seconds) % kSecondsPerDay);
    });
}

// Headless runs never look for a display or a sound card.
void chooseHeadlessDrivers() {
    const char* video = std::getenv("SDL_VIDEODRIVER");
    const std::string chosen = video ? video : "";
    if (chosen != "dummy" && chosen != "offscreen") setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (!isSet("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
}

bool hasDisplay() {
    return isSet("SDL_VIDEODRIVER") || isSet("DISPLAY") || isSet("WAYLAND_DISPLAY");
}

std::string noDisplayMessage(const std::string& reason) {
    return reason + "; run with --headless (and a --script), or under xvfb-run: xvfb-run -a wobbity";
}

void applySettings(const Options& options) {
    engine::SettingsStore* store = engine::SettingsStore::getInstance();
    if (!options.settingsDir.empty()) store->setDirectory(options.settingsDir);
    for (const desktop::SettingOverride& setting : options.settings) {
        if (setting.isBool) {
            store->setBoolForKey(setting.key, setting.value != 0);
        } else {
            store->setIntegerForKey(setting.key, setting.value);
        }
    }
}

// What needs checking before anything opens: a bad value here is a usage error.
int checkBeforeRun(const Options& options, std::optional<desktop::Script>& script) {
    const std::pair<const char*, const std::string*> folders[] = {{"--resources", &options.resourcesDir},
                                                                  {"--settings-dir", &options.settingsDir}};
    for (const auto& [option, folder] : folders) {
        if (folder->empty()) continue;
        const desktop::FolderUse use = folder == &options.resourcesDir ? desktop::FolderUse::MustExist
                                                                       : desktop::FolderUse::MayBeCreated;
        const std::string problem = desktop::folderProblem(*folder, use);
        if (!problem.empty()) {
            return fail(kExitBadUsage, std::string(option) + ": '" + desktop::shownPath(*folder) +
                                           "' cannot be used: " + problem);
        }
    }
    if (options.headless && options.scriptPath.empty() && !options.frames && options.replayPath.empty()) {
        return fail(kExitBadUsage,
                    "--headless needs --script FILE, --replay FILE or --frames N (it would never end)");
    }
    if (!options.scriptPath.empty()) {
        std::string error;
        script.emplace();
        if (!desktop::loadScript(options.scriptPath, *script, error)) return fail(kExitBadUsage, error);
    }
    if (!options.headless && !hasDisplay()) {
        return fail(kExitCannotRun, noDisplayMessage("no display found (DISPLAY is not set)"));
    }
    return 0;
}

std::unique_ptr<engine::SdlBackend> openBackend(const Options& options, std::string& error) {
    engine::SdlBackendOptions backendOptions;
    backendOptions.title = "Wobbity";
    backendOptions.headless = options.headless;
    backendOptions.fullscreen = options.fullscreen;
    const std::string folder = engine::SettingsStore::getInstance()->getDirectory();
    if (!options.headless) {
        if (auto remembered = desktop::readWindowSize(folder)) backendOptions.windowSize = *remembered;
    }
    backendOptions.fit = options.letterbox
                             ? (*options.letterbox ? engine::FitMode::Letterbox : engine::FitMode::Exact)
                             : desktop::readFitMode(folder);
    return engine::SdlBackend::create(backendOptions, error);
}

// The game's own launch; with --level, straight into that level; with --replay, into the replay's level.
bool launch(AppDelegate& app, const Options& options, const std::optional<Replay>& replay) {
    if (replay) return app.launchIntoLevel(replay->level);
    return options.level > 0 ? app.launchIntoLevel(options.level) : app.launch();
}

std::string programPath() {
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

// A replay plays on settings of its own (a folder removed at the end), so
// watching a run never unlocks a level, moves a best run or checks itself again.
class ReplaySettings {
  public:
    bool use(Options& options, std::string& error) {
        RunRecorder::setSavingEnabled(false);
        if (!options.settingsDir.empty()) return true;
        char name[] = "/tmp/wobbity-replay-XXXXXX";
        if (!::mkdtemp(name)) {
            error = std::string("cannot make a settings folder for the replay: ") + std::strerror(errno);
            return false;
        }
        m_folder = options.settingsDir = name;
        return true;
    }
    ~ReplaySettings() {
        std::error_code ignored;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
    }

  private:
    std::string m_folder;
};

// The replay of --replay: read and checked before anything opens.
int loadReplay(const Options& options, std::optional<Replay>& replay) {
    if (options.replayPath.empty()) return 0;
    std::string error;
    replay.emplace();
    if (!loadReplayFile(options.replayPath, *replay, error)) return fail(kExitBadUsage, "--replay: " + error);
    return 0;
}

// What the replay's end says: a line, and for --verify the exit status.
int reportReplay(const Options& options, const ReplayDriver* driver) {
    if (!driver) return 0;
    if (driver->getState() == ReplayDriver::State::Ended && driver->endedAsClaimed()) {
        std::printf("\nwobbity: replay %s: %s, as it claims\n", options.replayPath.c_str(),
                    driver->describeEnd().c_str());
        std::fflush(stdout);
        return 0;
    }
    const std::string end = driver->getState() == ReplayDriver::State::Ended
                                ? driver->describeEnd()
                                : "the run did not reach its end";
    const int status =
        fail(kExitCannotRun, "replay " + options.replayPath + " does not finish as claimed: " + end);
    return options.verify ? status : 0;
}

int runProgram(Options options) {
    std::optional<desktop::Script> script;
    if (int status = checkBeforeRun(options, script)) return status;
    std::optional<Replay> replay;
    if (int status = loadReplay(options, replay)) return status;
    ReplaySettings replaySettings;
    std::string error;
    if (replay && !replaySettings.use(options, error)) return fail(kExitCannotRun, error);
    if (options.verify) {
        // A check runs beside the player's game: it never shares its sound device or its audio file.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
    }
    if (options.headless) {
        chooseHeadlessDrivers();
        useGameTimeOfDay();
    }

    desktop::TraceFile trace;
    if (!options.tracePath.empty()) {
        if (!trace.open(options.tracePath, error)) return fail(kExitBadUsage, error);
        trace.install();
    }
    engine::setMinimumLogLevel(options.verbose ? engine::LogLevel::Debug : engine::LogLevel::Info);
    applySettings(options);
    engine::FileUtils::getInstance()->setSearchPaths(desktop::resourceSearchPaths(options.resourcesDir));
    if (replay && !matchesLevelFile(*replay, error)) {
        desktop::TraceFile::uninstall();
        return fail(kExitCannotRun, "replay " + options.replayPath + ": " + error);
    }
    std::unique_ptr<engine::SdlBackend> backend = openBackend(options, error);
    if (!backend) {
        desktop::TraceFile::uninstall();
        return fail(kExitCannotRun, options.headless ? error : noDisplayMessage(error));
    }
    engine::SdlBackend& window = *backend;
    engine::Director* director = engine::Director::getInstance();
    director->setBackend(std::move(backend));
    const std::string settingsFolder = engine::SettingsStore::getInstance()->getDirectory();
    desktop::DesktopInterfaceManager* services =
        desktop::installDesktopServices(options.headless, settingsFolder);
    std::optional<desktop::WorkerVerifier> verifier;
    if (!replay) {
        verifier.emplace(programPath(), options.resourcesDir, settingsFolder);
        ReplayVerifier::install(&*verifier);
    }
    AppDelegate app;
    if (!launch(app, options, replay)) return fail(kExitCannotRun, "the game could not start");
    if (replay) ReplayDriver::setActive(std::make_unique<ReplayDriver>(*replay, true));

    desktop::RunSettings run{options.headless,
                             options.dt,
                             options.frames,
                             std::move(script),
                             [services, &verifier] {
                                 services->deliverAnswers();
                                 if (verifier) verifier->poll();
                             },
                             {},
                             {}};
    const bool headless = options.headless;
    run.frameDriver = [headless, &options, &replay](double& dt) {
        if (ReplayDriver::drive(dt)) return true;
        if (headless) return false;
        // A window stays open for the player once the replay has ended.
        reportReplay(options, ReplayDriver::active());
        ReplayDriver::setActive(nullptr);
        replay.reset();
        return true;
    };
    int status = desktop::DesktopRun(window, std::move(run)).run();
    if (replay) {
        const int replayStatus = reportReplay(options, ReplayDriver::active());
        if (status == 0) status = replayStatus;
    }
    ReplayDriver::setActive(nullptr);
    // A write that could not be saved (another game held the folder, the disk was full) gets a last try.
    if (engine::SettingsStore::getInstance()->hasUnsavedChanges())
        engine::SettingsStore::getInstance()->flush();
    // The runs being saved reach the disk, and a new best its verifier.
    RunRecorder::finishSaves();
    // A best run being checked gets its answer before the program goes.
    if (verifier) verifier->finish(kLongestVerifySeconds);
    ReplayVerifier::install(nullptr);

    if (!options.headless) {
        desktop::writeWindowSize(engine::SettingsStore::getInstance()->getDirectory(),
                                 window.getWindowedSize(), window.getFitMode());
    }
    director->reset();
    desktop::TraceFile::uninstall();
    engine::setLocalTimeOfDaySource({});
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const desktop::ParseResult parsed = desktop::parseOptions(args);
    switch (parsed.outcome) {
        case desktop::ParseOutcome::Help:
            std::fputs(desktop::usageText().c_str(), stdout);
            return 0;
        case desktop::ParseOutcome::Version:
            std::printf("%s\n", desktop::versionText().c_str());
            return 0;
        case desktop::ParseOutcome::Error:
            return fail(kExitBadUsage, parsed.error);
        case desktop::ParseOutcome::Run:
            break;
    }
    return runProgram(parsed.options);
}
