// memory: the program's peak resident size through whole levels (each
// shipped level played headless with its checked solution), and heap
// allocations per frame in steady play, counted at malloc (see below) over
// frames of climbing on the densest shipped level.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <execinfo.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "GameLayer.h"
#include "Player.h"
#include "bench_support.h"
#include "engine/director.h"

extern char** environ;

namespace {
std::atomic<long long> g_allocations{0};
// With WOBBITY_BENCH_SHOW_ALLOCATIONS set, the first allocations counted in
// steady frames print their call stack (resolve it with addr2line).
bool g_showing = false;
int g_shown = 0;
struct Stack {
    std::size_t size;
    int depth;
    void* frames[24];
};
Stack g_stacks[8];
int g_stackCount = 0;

void showStacks() {
    for (int i = 0; i < g_stackCount && g_shown < 8; ++i, ++g_shown) {
        std::fprintf(stderr, "allocation of %zu bytes:\n", g_stacks[i].size);
        backtrace_symbols_fd(g_stacks[i].frames, g_stacks[i].depth, STDERR_FILENO);
    }
}
}  // namespace

// Counted at malloc: every allocation of the process (operator new, C code,
// SDL, Box2D, the C library) goes through malloc, calloc, realloc or an
// aligned allocation. Without a sanitizer this executable's definitions take
// the place of the C library's (which they call); under AddressSanitizer its
// allocator's hooks see the same calls (the sanitizer owns malloc there).
namespace {
void noteAllocation(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (g_showing && g_stackCount < 8) {
        // Kept until the frame is known to be a steady one.
        Stack& stack = g_stacks[g_stackCount++];
        g_showing = false;  // backtrace itself may allocate
        stack.size = size;
        stack.depth = backtrace(stack.frames, 24);
        g_showing = true;
    }
}
}  // namespace

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));
namespace {
void sanitizerMalloc(const volatile void*, std::size_t size) {
    noteAllocation(size);
}
void sanitizerFree(const volatile void*) {}
const bool g_hooked = __sanitizer_install_malloc_and_free_hooks(sanitizerMalloc, sanitizerFree) != 0;
}  // namespace
#else
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);

void* malloc(std::size_t size) {
    noteAllocation(size);
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    noteAllocation(count * size);
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
    noteAllocation(size);
    return __libc_realloc(p, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    noteAllocation(size);
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    noteAllocation(size);
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    noteAllocation(size);
    void* p = __libc_memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
}
namespace {
const bool g_hooked = true;
}  // namespace
#endif

namespace {

using bench::Results;

// The car's touching contacts: a change means a contact began or ended this frame.
int carTouches() {
    const b2Body* car = bench::gameLayer()->getPlayer()->getPlayerBody();
    int touching = 0;
    for (const b2ContactEdge* e = car ? car->GetContactList() : nullptr; e; e = e->next) {
        if (e->contact->IsTouching()) ++touching;
    }
    return touching;
}

const std::string kSolutions = std::string(WOBBITY_SOURCE_DIR) + "/tests/levels";

// Peak resident size of one headless run of the program, in MiB, or -1.
double peakOfRun(int level) {
    std::vector<std::string> args = {WOBBITY_PROGRAM, "--headless", "--level", std::to_string(level)};
    const std::string script = kSolutions + "/LevelData" + std::to_string(level) + ".solution";
    std::error_code unreadable;
    if (std::filesystem::exists(script, unreadable)) {
        args.insert(args.end(), {"--script", script});
    } else {
        args.insert(args.end(), {"--frames", "3600"});
    }
    const pid_t child = bench::spawnQuietly(std::move(args));
    if (child < 0) return -1.0;
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Heap allocations per frame while the level is played with its checked
// solution. Steady frames (after the countdown, no input, nothing touched,
// the level goes on) are counted apart from the frames that deliver a tap,
// the frames in which the car touches something (a sound, a new score, an
// obstacle gone: the score label is laid out anew, for one) and the frame
// that ends the level.
void allocationsPerFrame(benchmark::State& state, int level) {
    const std::vector<int> taps = bench::solutionTaps(level);
    const std::set<int> began(taps.begin(), taps.end());
    std::set<int> ended;
    for (int t : taps) ended.insert(t + 1);
    long long steady = 0, steadyFrames = 0, tapped = 0, tapFrames = 0, worstSteady = 0;
    long long happened = 0, eventFrames = 0;
    int frame = 0;
    bench::playLevel(level, 0);
    for (auto _ : state) {
        const bool input = began.count(frame) || ended.count(frame);
        // The countdown and the level's first frames (lists growing to their size) are not steady play.
        const bool warmingUp = frame < bench::kCountdownFrames;
        if (began.count(frame)) bench::queueTap(true);
        if (ended.count(frame)) bench::queueTap(false);
        const std::size_t soundsBefore = bench::soundCallCount();
        const std::size_t obstaclesBefore = bench::obstacleCount();
        const int scoreBefore = bench::gameLayer()->getScore();
        const engine::Vec2 startBefore = bench::gameLayer()->getStartPosition();
        const int touchesBefore = carTouches();
        const long long before = g_allocations.load();
        g_showing = !input && !warmingUp && std::getenv("WOBBITY_BENCH_SHOW_ALLOCATIONS") != nullptr;
        engine::Director::getInstance()->mainLoop(bench::kDt);
        g_showing = false;
        const int stacks = g_stackCount;
        g_stackCount = 0;
        const long long made = g_allocations.load() - before;
        // A contact began or ended: a pickup, a hazard, a power-up, a checkpoint
        // (a sound, a new score, an obstacle gone, a setting written, a picture).
        const bool event =
            bench::isPlaying() &&
            (bench::soundCallCount() != soundsBefore || bench::obstacleCount() != obstaclesBefore ||
             bench::gameLayer()->getScore() != scoreBefore ||
             bench::gameLayer()->getStartPosition() != startBefore || carTouches() != touchesBefore);
        ++frame;
        if (!bench::isPlaying()) {
            state.PauseTiming();
            bench::playLevel(level, 0);
            frame = 0;
            state.ResumeTiming();
        } else if (warmingUp) {
        } else if (input) {
            tapped += made;
            ++tapFrames;
        } else if (event) {
            happened += made;
            ++eventFrames;
        } else {
            if (stacks) {
                g_stackCount = stacks;
                showStacks();
                g_stackCount = 0;
            }
            steady += made;
            worstSteady = std::max(worstSteady, made);
            ++steadyFrames;
        }
    }
    state.counters["steady_allocs_per_frame"] =
        steadyFrames ? static_cast<double>(steady) / static_cast<double>(steadyFrames) : 0.0;
    state.counters["worst_steady_frame"] = static_cast<double>(worstSteady);
    state.counters["allocs_per_event_frame"] =
        eventFrames ? static_cast<double>(happened) / static_cast<double>(eventFrames) : 0.0;
    state.counters["allocs_per_tap_frame"] =
        tapFrames ? static_cast<double>(tapped) / static_cast<double>(tapFrames) : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
    bench::silenceGameChatter();
    Results::initialise(argc, argv);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const int level = bench::densestShippedLevel();
    // The counter must see C allocations, not only operator new.
    {
        void* (*const volatile allocate)(std::size_t) = std::malloc;
        const long long before = g_allocations.load();
        void* block = allocate(40);
        std::free(block);
        if (!g_hooked || g_allocations.load() == before) {
            bench::report() << "memory: the allocation counter does not see malloc\n";
            return 1;
        }
    }
    bench::startEngine(std::make_unique<bench::NoDrawBackend>());
    if (level) {
        benchmark::RegisterBenchmark("memory/allocations", allocationsPerFrame, level)
            ->Unit(benchmark::kMicrosecond);
    }
    Results::run();
    if (const auto perFrame = Results::counter("memory/allocations", "steady_allocs_per_frame")) {
        bench::Figure figure{
            "heap allocations (malloc) per steady frame (level " + std::to_string(level) + ")",
            *perFrame,
            0.0,
            "allocs",
            "0",
            *perFrame == 0.0};
        const auto worst = Results::counter("memory/allocations", "worst_steady_frame");
        figure.spread = "worst steady frame " + std::to_string(static_cast<long long>(worst.value_or(0.0)));
        bench::printFigure(figure);
        const auto tap = Results::counter("memory/allocations", "allocs_per_tap_frame");
        const auto event = Results::counter("memory/allocations", "allocs_per_event_frame");
        char line[160];
        std::snprintf(line, sizeof line,
                      "allocations per frame delivering a tap %.2f, per frame with a touch %.2f\n",
                      tap.value_or(0.0), event.value_or(0.0));
        bench::report() << line;
    }
    double worst = 0.0;
    int worstLevel = 0;
    const std::vector<int> levels = bench::shippedLevels();
    const std::size_t runs = Results::isSmoke() ? std::min<std::size_t>(1, levels.size()) : levels.size();
    for (std::size_t i = 0; i < runs; ++i) {
        const int n = levels[i];
        const double peak = peakOfRun(n);
        if (peak > worst) {
            worst = peak;
            worstLevel = n;
        }
    }
    if (worstLevel) {
        bench::printFigure({"peak resident size, whole level (worst: " + std::to_string(worstLevel) + ")",
                            worst, 0.0, "MiB", "< 150 MiB", worst < 150.0});
    }
    engine::Director::getInstance()->reset();
    benchmark::Shutdown();
    return 0;
}
