// The web page's program: the game in a canvas, run by the browser's animation frames.
//
// The page passes the desktop program's own options as arguments (made from
// the address's parameters by page.js), so a scripted run here is the same run
// as `wobbity --headless`: the same drivers, the same fixed frame time, the
// same time of day and the same trace, which is written to /run/trace.jsonl
// and handed to the page when the script ends. A player's run keeps its
// settings in the browser's lasting storage (a folder page.js mounts and loads
// before this starts); each save is copied there at once.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppDelegate.h"
#include "desktop_run.h"
#include "engine/clock.h"
#include "engine/director.h"
#include "engine/files.h"
#include "engine/log.h"
#include "engine/settings.h"
#include "options.h"
#include "sdl_backend.h"
#include "trace_writer.h"
#include "web_services.h"

extern "C" void wobbity_keep_sdl_helpers();  // web/library.js

namespace {

using desktop::Options;

constexpr int kHeadlessStartOfDay = 12 * 60 * 60;
constexpr int kSecondsPerDay = 24 * 60 * 60;
// A scripted run goes as fast as it can, yielding to the page this often (seconds).
constexpr double kScriptSliceSeconds = 0.030;

// Everything the page's frames use: it lives as long as the page.
struct Page {
    Options options;
    desktop::TraceFile trace;
    std::unique_ptr<AppDelegate> app;
    std::unique_ptr<desktop::DesktopRun> run;
};

Page* g_page = nullptr;

EM_JS(void, pageReportEnd, (int status), {
    if (Module["wobbityRunEnded"]) Module["wobbityRunEnded"](status);
});

EM_JS(void, pageReportFailure, (const char* message), {
    if (Module["wobbityFailed"]) Module["wobbityFailed"](UTF8ToString(message));
});

EM_JS(void, pageStoreSettings, (), {
    if (Module["wobbityStoreSettings"]) Module["wobbityStoreSettings"]();
});

EM_JS(void, pageShowingGame, (), {
    if (Module["wobbityShowing"]) Module["wobbityShowing"]();
});

int fail(const std::string& message) {
    std::fprintf(stderr, "wobbity: %s\n", message.c_str());
    pageReportFailure(message.c_str());
    return 1;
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

// A scripted run: nothing may depend on the wall clock or a real device.
void prepareHeadless() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    engine::setLocalTimeOfDaySource([] {
        const auto seconds = static_cast<long long>(engine::Director::getInstance()->getTotalTime());
        return static_cast<int>((kHeadlessStartOfDay + seconds) % kSecondsPerDay);
    });
}

bool runScriptSlice(desktop::DesktopRun& run) {
    const double end = emscripten_get_now() / 1000.0 + kScriptSliceSeconds;
    while (emscripten_get_now() / 1000.0 < end) {
        if (!run.step()) return false;
    }
    return true;
}

int start(Page& page) {
    const Options& options = page.options;
    std::optional<desktop::Script> script;
    if (options.headless && options.scriptPath.empty() && !options.frames) {
        return fail("a scripted run needs a script or a frame count");
    }
    if (!options.scriptPath.empty()) {
        std::string error;
        script.emplace();
        if (!desktop::loadScript(options.scriptPath, *script, error)) return fail(error);
    }
    if (options.headless) prepareHeadless();
    std::string error;
    if (!options.tracePath.empty()) {
        if (!page.trace.open(options.tracePath, error)) return fail(error);
        page.trace.install();
    }
    engine::setMinimumLogLevel(options.verbose ? engine::LogLevel::Debug : engine::LogLevel::Info);
    applySettings(options);
    if (!options.headless) engine::SettingsStore::setSavedHook([] { pageStoreSettings(); });
    engine::FileUtils::getInstance()->setSearchPaths(
        options.resourcesDir.empty() ? std::vector<std::string>{"/Resources"}
                                     : std::vector<std::string>{options.resourcesDir, "/Resources"});

    engine::SdlBackendOptions backendOptions;
    backendOptions.title = "Wobbity";
    backendOptions.headless = options.headless;
    std::unique_ptr<engine::SdlBackend> backend = engine::SdlBackend::create(backendOptions, error);
    if (!backend) return fail(error);
    engine::SdlBackend& window = *backend;
    engine::Director::getInstance()->setBackend(std::move(backend));
    web::WebServices* services = web::installWebServices(
        options.headless, engine::SettingsStore::getInstance()->getDirectory(), [] { pageStoreSettings(); });
    page.app = std::make_unique<AppDelegate>();
    const bool launched = options.level > 0 ? page.app->launchIntoLevel(options.level) : page.app->launch();
    if (!launched) return fail("the game could not start");

    desktop::RunSettings run{options.headless,
                             options.dt,
                             options.frames,
                             std::move(script),
                             [services] { services->deliverAnswers(); },
                             [](int status) {
                                 desktop::TraceFile::uninstall();
                                 pageReportEnd(status);
                             }};
    page.run = std::make_unique<desktop::DesktopRun>(window, std::move(run));
    if (options.headless) {
        window.runLoop([&page] { return runScriptSlice(*page.run); });
    } else {
        window.runLoop([&page] { return page.run->step(); });
        pageShowingGame();
    }
    return 0;
}

}  // namespace

extern "C" {

// The page's visibility: a hidden tab is the application in the background.
// Called by page.js at once, since a hidden tab runs no frames to notice it in.
EMSCRIPTEN_KEEPALIVE void wobbity_page_visible(int visible) {
    if (g_page == nullptr || !g_page->run || g_page->options.headless) return;
    if (visible) {
        g_page->run->enterForeground();
    } else {
        g_page->run->enterBackground();
    }
}

// Frames the director has run (the page's tests watch the frame loop with it).
EMSCRIPTEN_KEEPALIVE double wobbity_frames_run() {
    return static_cast<double>(engine::Director::getInstance()->getTotalFrames());
}
}

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const desktop::ParseResult parsed = desktop::parseOptions(args);
    if (parsed.outcome != desktop::ParseOutcome::Run) {
        return fail(parsed.outcome == desktop::ParseOutcome::Error
                        ? parsed.error
                        : "the page takes no help or version request");
    }
    wobbity_keep_sdl_helpers();
    // Kept for the page's whole life: the browser calls its frames after main returns.
    g_page = new Page;
    g_page->options = parsed.options;
    return start(*g_page);
}
