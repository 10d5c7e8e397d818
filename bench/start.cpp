// start: launch of the headless program to its first drawn frame, with the
// eleven sound preloads (wobbity --headless --frames 1, timed from spawn to
// exit, so the figure includes the tear-down as well). Beside it, the raw
// floor: a process that starts SDL's video and the mixer the same way, makes
// the software renderer and presents one cleared frame.
#include <SDL.h>
#include <SDL_mixer.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "bench_support.h"

extern char** environ;

namespace {

using bench::Results;

// Runs the command with its output to /dev/null; seconds from spawn to exit, or -1.
double timedRun(std::vector<std::string> args) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = bench::spawnQuietly(std::move(args));
    if (child < 0) return -1.0;
    int status = 0;
    waitpid(child, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1.0;
    return std::chrono::duration<double>(end - start).count();
}

std::string g_self;

void timeProcess(benchmark::State& state, std::vector<std::string> args) {
    for (auto _ : state) {
        const double seconds = timedRun(args);
        if (seconds < 0.0) {
            state.SkipWithError("the program failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

// The raw floor, run in a child process of this executable.
int rawStart() {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_AUDIO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("raw", 0, 0, 768, 1024, SDL_WINDOW_HIDDEN);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    if (!renderer) return 1;
    Mix_Init(MIX_INIT_MP3);
    const bool mixer = Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) == 0;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    if (mixer) Mix_CloseAudio();
    Mix_Quit();
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--raw-start") == 0) return rawStart();
    bench::silenceGameChatter();
    Results::initialise(argc, argv);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    g_self = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : argv[0];
    const int runs = Results::isSmoke() ? 1 : 15;
    benchmark::RegisterBenchmark("start/ours", timeProcess,
                                 std::vector<std::string>{WOBBITY_PROGRAM, "--headless", "--frames", "1"})
        ->UseManualTime()
        ->Iterations(runs)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("start/raw", timeProcess, std::vector<std::string>{g_self, "--raw-start"})
        ->UseManualTime()
        ->Iterations(runs)
        ->Unit(benchmark::kMillisecond);
    Results::run();
    const auto ours = Results::nanoseconds("start/ours");
    const auto raw = Results::nanoseconds("start/raw");
    if (ours && raw) {
        bench::printFigure(
            {"start to first frame (and exit)", *ours / 1e6, *raw / 1e6, "ms", "< 300 ms", *ours < 300e6});
    }
    benchmark::Shutdown();
    return 0;
}
