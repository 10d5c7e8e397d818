// stall: the worst frame of every shipped level, each played in a fresh
// process of its own (nothing decoded, no texture or sound in a cache), with
// its checked solution's taps and a second and a half of the pop-up after.
//
// Headless: the desktop program's own loop (SDL backend, dummy video and
// sound, fixed dt, no pacing); a frame is the time from one frame's start to
// the next one's (input, script, the director's frame).
// Window (--window, under a display: xvfb-run -a): the same loop with a real
// window and its pacing, once with the renderer SDL picks (OpenGL through
// Mesa under Xvfb) and once with SDL's software renderer; the figure is the
// worst gap between two presents. Either way the launch's first frame (the
// renderer's first draw) is reported apart. Beside each level's window run,
// raw SDL in a window of the same size and renderer presents one full-window
// picture a frame for as many frames, paced the same way (a sleep to the
// frame's start plus the interval, its last two milliseconds awake): its
// worst gap is what the machine's display and scheduler alone give.
//
// Each level runs --repeat times (3 by default), the levels interleaved, and
// the figure is the worst level's median with the runs' spread beside it.
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "AppDelegate.h"
#include "bench_support.h"
#include "desktop_run.h"
#include "desktop_services.h"
#include "engine/director.h"
#include "engine/files.h"
#include "engine/log.h"
#include "engine/settings.h"
#include "script.h"
#include "sdl_backend.h"
#include "sdl_fit.h"
#include "search_paths.h"

namespace fs = std::filesystem;

namespace {

// After the finish: the pop-up's rise, its sounds and its first idle frames.
constexpr int kFramesAfterScript = 90;
constexpr double kHeadlessTargetMs = 4.0;
constexpr double kWindowTargetMs = 20.0;

std::string solutionPath(int level) {
    const char* folder = std::getenv("WOBBITY_BENCH_SOLUTIONS");
    const std::string dir = folder && folder[0] ? folder : WOBBITY_SOURCE_DIR "/tests/levels";
    return dir + "/LevelData" + std::to_string(level) + ".solution";
}

// ---- The child: one level, one process

int runChild(int level, bool window, const std::string& outPath) {
    desktop::Script script;
    std::string error;
    if (!desktop::loadScript(solutionPath(level), script, error)) {
        std::fprintf(stderr, "stall: %s\n", error.c_str());
        return 1;
    }
    std::int64_t scriptFrames = 0;
    for (const desktop::ScriptStep& step : script.steps) {
        scriptFrames += step.kind == desktop::ScriptStep::Kind::Frames ? step.frames : 1;
    }
    desktop::ScriptStep after;
    after.kind = desktop::ScriptStep::Kind::Frames;
    after.frames = kFramesAfterScript;
    script.steps.push_back(after);

    if (!window) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    } else if (!std::getenv("SDL_AUDIODRIVER")) {
        setenv("SDL_AUDIODRIVER", "dummy", 1);  // no sound card on a benchmark machine
    }
    // WOBBITY_BENCH_SETTINGS_ROOT=/dev/shm shows the frames without the cost of the settings' syncs.
    const char* root = std::getenv("WOBBITY_BENCH_SETTINGS_ROOT");
    const std::string settingsDir =
        (root && root[0] ? std::string(root) + "/" + fs::path(outPath).filename().string() : outPath) +
        ".settings";
    fs::create_directories(settingsDir);
    engine::SettingsStore::getInstance()->setDirectory(settingsDir);
    engine::setMinimumLogLevel(engine::LogLevel::Warning);
    engine::FileUtils::getInstance()->setSearchPaths(desktop::resourceSearchPaths(WOBBITY_RESOURCES_DIR));
    engine::SdlBackendOptions options;
    options.title = "Wobbity stall";
    options.headless = !window;
    std::unique_ptr<engine::SdlBackend> backend = engine::SdlBackend::create(options, error);
    if (!backend) {
        std::fprintf(stderr, "stall: %s\n", error.c_str());
        return 1;
    }
    engine::SdlBackend& sdl = *backend;
    engine::Director* director = engine::Director::getInstance();
    director->setBackend(std::move(backend));
    desktop::DesktopInterfaceManager* services = desktop::installDesktopServices(true, settingsDir);
    AppDelegate app;
    if (!app.launchIntoLevel(level)) return 1;

    // Microseconds from one frame's start to the next one's: on the wall clock,
    // and in processor time of the game's thread (which leaves out the time the
    // system gave to other processes, and the waits for the disk).
    std::vector<double> frames, cpuFrames;
    const auto threadCpu = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
    };
    double lastCpu = 0.0;
    frames.reserve(static_cast<std::size_t>(scriptFrames + kFramesAfterScript + 16));
    auto last = std::chrono::steady_clock::time_point();
    bool started = false;
    desktop::RunSettings run;
    run.headless = !window;
    run.fixedDt = 1.0 / 60.0;  // the solution's taps land where they were found, paced or not
    if (window) run.maxFrames = scriptFrames + kFramesAfterScript;
    run.script = std::move(script);
    run.beforeFrame = [&] {
        services->deliverAnswers();
        const auto now = std::chrono::steady_clock::now();
        const double cpu = threadCpu();
        if (started) {
            frames.push_back(std::chrono::duration<double, std::micro>(now - last).count());
            cpuFrames.push_back(cpu - lastCpu);
        }
        started = true;
        last = now;
        lastCpu = cpu;
    };
    const int status = desktop::DesktopRun(sdl, std::move(run)).run();
    director->reset();
    std::ofstream out(outPath);
    for (std::size_t i = 0; i < frames.size(); ++i) out << frames[i] << ' ' << cpuFrames[i] << '\n';
    fs::remove_all(settingsDir);
    return status;
}

// ---- The raw side: SDL alone, the same window, renderer and pacing

int runRawChild(int frameCount, const std::string& outPath) {
    if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "stall: %s\n", SDL_GetError());
        return 1;
    }
    // The window and renderer the game opens: its opening size on this
    // screen, its hints and renderer flags.
    SDL_Rect bounds{0, 0, 768, 1024 + engine::kWindowDecorationAllowance};
    if (SDL_GetDisplayUsableBounds(0, &bounds) != 0) SDL_GetDisplayBounds(0, &bounds);
    const engine::PixelSize size = engine::largestPortraitWindow({bounds.w, bounds.h});
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Window* window =
        SDL_CreateWindow("raw stall", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height,
                         SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* renderer = window
                                 ? SDL_CreateRenderer(window, -1,
                                                      SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC |
                                                          SDL_RENDERER_TARGETTEXTURE)
                                 : nullptr;
    if (window && !renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    SDL_Texture* picture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                        SDL_TEXTUREACCESS_STATIC, size.width, size.height)
                                    : nullptr;
    if (!picture) {
        std::fprintf(stderr, "stall: raw window: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size.width) *
                                      static_cast<std::size_t>(size.height));
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xff000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
    SDL_UpdateTexture(picture, nullptr, pixels.data(), size.width * 4);

    std::vector<double> frames, cpuFrames;
    frames.reserve(static_cast<std::size_t>(frameCount) + 1);
    cpuFrames.reserve(frames.capacity());
    const auto threadCpu = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
    };
    const std::chrono::duration<double> interval(1.0 / 60.0);
    auto last = std::chrono::steady_clock::now();
    double lastCpu = threadCpu();
    for (int frame = 0; frame <= frameCount; ++frame) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        const auto start = std::chrono::steady_clock::now();
        const double cpu = threadCpu();
        if (frame > 0) {
            frames.push_back(std::chrono::duration<double, std::micro>(start - last).count());
            cpuFrames.push_back(cpu - lastCpu);
        }
        last = start;
        lastCpu = cpu;
        SDL_RenderCopy(renderer, picture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        // As the game's loop sleeps: the last two milliseconds awake.
        const auto until = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(interval);
        std::this_thread::sleep_for(until - std::chrono::milliseconds(2) - std::chrono::steady_clock::now());
        while (std::chrono::steady_clock::now() < until) {
        }
    }
    SDL_DestroyTexture(picture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    std::ofstream out(outPath);
    for (std::size_t i = 0; i < frames.size(); ++i) out << frames[i] << ' ' << cpuFrames[i] << '\n';
    return 0;
}

// ---- The parent: every level, interleaved and repeated

struct Worst {
    double first = 0.0;  // the launch's frame (with a window, the one holding the first present)
    double us = 0.0;
    double cpuUs = 0.0;  // the worst frame in the game thread's processor time
    int frame = 0;
    int frames = 0;
};

// One child run: {self, "--child", level, kind} for ours, {self, "--raw-child",
// frames} for the raw side; the output file's name goes last.
bool runOnce(std::vector<std::string> command, const char* renderDriver, Worst& worst) {
    char pattern[] = "/tmp/wobbity-stall-XXXXXX";
    const int fd = ::mkstemp(pattern);
    if (fd < 0) return false;
    ::close(fd);
    const std::string out = pattern;
    if (renderDriver) {
        setenv("SDL_RENDER_DRIVER", renderDriver, 1);
    } else {
        unsetenv("SDL_RENDER_DRIVER");
    }
    command.push_back(out);
    const int child = bench::spawnQuietly(std::move(command));
    unsetenv("SDL_RENDER_DRIVER");
    if (child < 0) return false;
    int status = 0;
    ::waitpid(child, &status, 0);
    std::ifstream in(out);
    double us = 0.0, cpu = 0.0;
    worst = {};
    // The first frame is the launch's (the renderer's first draw, every
    // texture's first upload), before anything of the level has moved: it is
    // reported apart, headless and in a window alike.
    if (in >> us >> cpu) worst.first = us;
    while (in >> us >> cpu) {
        ++worst.frames;
        worst.cpuUs = std::max(worst.cpuUs, cpu);
        if (us > worst.us) {
            worst.us = us;
            worst.frame = worst.frames;  // counted from the launch's frame, 0
        }
    }
    std::remove(out.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && worst.frames > 0;
}

struct Mode {
    std::string label;
    bool window;
    const char* renderDriver;
    double targetMs;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0) {
        bench::silenceGameChatter();
        return runChild(std::atoi(argv[2]), std::strcmp(argv[3], "--window-child") == 0, argv[4]);
    }
    if (argc == 4 && std::strcmp(argv[1], "--raw-child") == 0)
        return runRawChild(std::atoi(argv[2]), argv[3]);
    bool smoke = false, window = false;
    int repeats = 3;
    std::vector<int> levels;
    std::string onlyRenderer;  // with --window: one of the two renderers
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--smoke") {
            smoke = true;
        } else if (arg == "--window") {
            window = true;
        } else if (arg == "--repeat" && i + 1 < argc) {
            repeats = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--level" && i + 1 < argc) {
            levels.push_back(std::atoi(argv[++i]));
        } else if (arg == "--renderer" && i + 1 < argc &&
                   (std::strcmp(argv[i + 1], "default") == 0 || std::strcmp(argv[i + 1], "software") == 0)) {
            onlyRenderer = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: bench_stall [--smoke] [--window [--renderer default|software]] [--repeat N] "
                         "[--level N]...\n");
            return 2;
        }
    }
    bench::silenceGameChatter();
    if (levels.empty()) levels = bench::shippedLevels();
    if (smoke) {
        levels.resize(std::min<std::size_t>(levels.size(), 1));
        repeats = 1;
    }
    const std::string self = fs::canonical("/proc/self/exe").string();
    std::vector<Mode> modes{{"headless", false, nullptr, kHeadlessTargetMs}};
    if (window) {
        modes = {{"window, default renderer", true, nullptr, kWindowTargetMs},
                 {"window, software renderer", true, "software", kWindowTargetMs}};
        if (onlyRenderer == "default") modes.pop_back();
        if (onlyRenderer == "software") modes.erase(modes.begin());
    }
    for (const Mode& mode : modes) {
        // level -> worst frame of each run
        std::map<int, std::vector<double>> worstMs;
        std::map<int, std::vector<int>> worstFrame;
        std::map<int, std::vector<double>> firstMs, cpuMs, rawMs;
        for (int run = 0; run < repeats; ++run) {
            for (int level : levels) {
                Worst worst;
                const std::vector<std::string> ours{self, "--child", std::to_string(level),
                                                    mode.window ? "--window-child" : "--headless-child"};
                if (!runOnce(ours, mode.renderDriver, worst)) {
                    bench::report() << "stall: level " << level << " (" << mode.label << ") did not run\n";
                    continue;
                }
                worstMs[level].push_back(worst.us / 1000.0);
                cpuMs[level].push_back(worst.cpuUs / 1000.0);
                worstFrame[level].push_back(mode.window ? worst.frame + 1 : worst.frame);
                firstMs[level].push_back(worst.first / 1000.0);
                if (!mode.window) continue;
                // Right after ours, under the same load: as many frames.
                Worst raw;
                if (runOnce({self, "--raw-child", std::to_string(worst.frames)}, mode.renderDriver, raw)) {
                    rawMs[level].push_back(raw.us / 1000.0);
                } else {
                    bench::report() << "stall: the raw window beside level " << level << " did not run\n";
                }
            }
        }
        double rawWorst = 0.0;
        double worstMedian = 0.0, spreadLow = 0.0, spreadHigh = 0.0;
        int worstLevel = 0;
        double worstCpu = 0.0;
        for (const auto& [level, runs] : worstMs) {
            const double m = median(runs);
            const auto [low, high] = std::minmax_element(runs.begin(), runs.end());
            char line[256];
            std::snprintf(line, sizeof line,
                          "level %d (%s): worst frame %.2f ms median, %.2f to %.2f, at frames", level,
                          mode.label.c_str(), m, *low, *high);
            std::string text = line;
            for (int f : worstFrame[level]) text += " " + std::to_string(f);
            {
                char processor[64];
                std::snprintf(processor, sizeof processor, "; in processor time %.2f ms",
                              median(cpuMs[level]));
                text += processor;
            }
            {
                char first[64];
                std::snprintf(first, sizeof first, "; launch's first frame %.1f ms", median(firstMs[level]));
                text += first;
            }
            if (const auto raw = rawMs.find(level); raw != rawMs.end()) {
                const auto [rawLow, rawHigh] = std::minmax_element(raw->second.begin(), raw->second.end());
                char line2[128];
                std::snprintf(line2, sizeof line2, "; raw SDL beside it %.2f ms median, %.2f to %.2f",
                              median(raw->second), *rawLow, *rawHigh);
                text += line2;
                rawWorst = std::max(rawWorst, median(raw->second));
            }
            bench::report() << text << "\n";
            worstCpu = std::max(worstCpu, median(cpuMs[level]));
            if (m > worstMedian) {
                worstMedian = m;
                spreadLow = *low;
                spreadHigh = *high;
                worstLevel = level;
            }
        }
        char name[160];
        std::snprintf(name, sizeof name, "%s, fresh process, %s (level %d; runs %.2f to %.2f)",
                      mode.window ? "worst gap between presents" : "worst frame", mode.label.c_str(),
                      worstLevel, spreadLow, spreadHigh);
        char target[32];
        std::snprintf(target, sizeof target, "< %.0f ms", mode.targetMs);
        // raw: the worst level's median of raw SDL's runs beside ours
        bench::printFigure({name, worstMedian, rawWorst, "ms", target, worstMedian < mode.targetMs});
        bench::printFigure({"the same, in the game thread's processor time (worst level's median)", worstCpu,
                            0.0, "ms", target, worstCpu < mode.targetMs});
    }
    return 0;
}
