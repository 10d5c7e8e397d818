// frame: what one game frame costs without drawing (input, scheduler and
// actions, the game layer's update, the visit that builds the draw list),
// beside a raw Box2D world holding the same bodies in the same enabled state
// stepped with the same dt and iterations.
//
// Levels: the densest shipped level and generated levels of 100, 1,000 and
// 10,000 obstacles. Each run plays a window of frames from just after the
// countdown and then loads the level again (untimed), so every frame measured
// sits in the same stretch of the level. Afterwards every shipped level is
// played once through with its checked solution's taps (tests/levels) and
// each frame is timed on its own for the 99th percentile.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "GameLayer.h"
#include "bench_support.h"
#include "engine/director.h"

namespace {

using bench::Figure;
using bench::Results;

constexpr int kWindowFrames = 300;
constexpr int kGeneratedBase = 9000;  // LevelData9100.xml holds 100 obstacles, and so on
const int kGeneratedCounts[] = {100, 1000, 10000};

struct LevelCase {
    std::string label;
    int number;
};

std::vector<LevelCase> frameLevels() {
    std::vector<LevelCase> levels;
    if (int densest = bench::densestShippedLevel()) levels.push_back({"densest", densest});
    for (int count : kGeneratedCounts) {
        if (Results::isSmoke() && count > 1000) continue;
        levels.push_back({"obstacles" + std::to_string(count), kGeneratedBase + count});
    }
    return levels;
}

// A crash or the finish ends the window early (two flags: the check must cost nothing).
bool windowEnded(const GameLayer& layer) {
    return layer.isFailedPopupShown() || layer.isCompletePopupShown();
}

void ourFrame(benchmark::State& state, int level) {
    bench::playLevel(level);
    engine::Director* director = engine::Director::getInstance();
    const GameLayer* layer = bench::gameLayer();
    int frame = 0;
    for (auto _ : state) {
        director->mainLoop(bench::kDt);
        if (++frame == kWindowFrames || windowEnded(*layer)) {
            state.PauseTiming();
            bench::playLevel(level);
            layer = bench::gameLayer();
            frame = 0;
            state.ResumeTiming();
        }
    }
    const bench::WorldCounts counts = bench::countWorld(*bench::gameLayer()->GetWorld());
    state.counters["bodies"] = counts.bodies;
    state.counters["enabled"] = counts.enabled;
}

// The same window, stepped by a raw copy of the world as it stands when the window starts.
void rawStep(benchmark::State& state, int level) {
    bench::playLevel(level);
    std::unique_ptr<b2World> world = bench::mirrorWorld(*bench::gameLayer()->GetWorld());
    int frame = 0;
    for (auto _ : state) {
        world->Step(bench::kDt, 8, 1);
        if (++frame == kWindowFrames) {
            state.PauseTiming();
            world = bench::mirrorWorld(*bench::gameLayer()->GetWorld());
            frame = 0;
            state.ResumeTiming();
        }
    }
    const bench::WorldCounts counts = bench::countWorld(*world);
    state.counters["bodies"] = counts.bodies;
    state.counters["enabled"] = counts.enabled;
}

// ---- p99 over whole plays

struct PlayTimes {
    double p50 = 0.0, p99 = 0.0, worst = 0.0;  // microseconds
    int frames = 0;
    bool solved = false;
};

PlayTimes playThrough(int level, int maxFrames) {
    const std::vector<int> taps = bench::solutionTaps(level);
    const std::set<int> began(taps.begin(), taps.end());
    std::set<int> ended;
    for (int t : taps) ended.insert(t + 1);
    bench::playLevel(level, 0);
    std::vector<double> times;
    engine::Director* director = engine::Director::getInstance();
    for (int frame = 0; frame < maxFrames && bench::isPlaying(); ++frame) {
        if (began.count(frame)) bench::queueTap(true);
        if (ended.count(frame)) bench::queueTap(false);
        const auto start = std::chrono::steady_clock::now();
        director->mainLoop(bench::kDt);
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    PlayTimes result;
    result.frames = static_cast<int>(times.size());
    result.solved = !taps.empty();
    if (times.empty()) return result;
    std::sort(times.begin(), times.end());
    const auto at = [&](double q) {
        return times[std::min(times.size() - 1,
                              static_cast<std::size_t>(q * static_cast<double>(times.size())))];
    };
    result.p50 = at(0.5);
    result.p99 = at(0.99);
    result.worst = times.back();
    return result;
}

void reportRatios(const std::vector<LevelCase>& levels) {
    std::optional<double> firstOurs, firstRaw;
    int firstCount = 0;
    for (const LevelCase& level : levels) {
        const auto ours = Results::nanoseconds("frame/ours/" + level.label);
        const auto raw = Results::nanoseconds("frame/raw/" + level.label);
        if (!ours || !raw) continue;
        const bool judged = level.label != "obstacles100";
        const double ratio = *ours / *raw;
        bench::printFigure({"frame " + level.label + " (level " + std::to_string(level.number) + ")",
                            *ours / 1000.0, *raw / 1000.0, "us/frame", judged ? "ratio <= 1.5" : "(reported)",
                            !judged || ratio <= 1.5});
        if (level.label.rfind("obstacles", 0) == 0) {
            const int count = std::atoi(level.label.c_str() + 9);
            if (!firstOurs) {
                firstOurs = ours;
                firstRaw = raw;
                firstCount = count;
            } else {
                // Growth from the smallest generated level: ours must not grow faster than raw.
                const double ourGrowth = *ours / *firstOurs, rawGrowth = *raw / *firstRaw;
                bench::printFigure({"frame growth " + std::to_string(firstCount) + " -> " +
                                        std::to_string(count) + " obstacles",
                                    ourGrowth, rawGrowth, "x", "ratio <= 1.0 (+10% noise)",
                                    ourGrowth <= rawGrowth * 1.1});
            }
        }
    }
}

void reportPercentiles() {
    std::vector<int> levels = bench::shippedLevels();
    const bool shipped = !levels.empty();
    if (!shipped || Results::isSmoke()) levels = {kGeneratedBase + 1000};
    double worstP99 = 0.0;
    for (int level : levels) {
        const PlayTimes t = playThrough(level, Results::isSmoke() ? 120 : 60 * 120);
        char line[256];
        std::snprintf(line, sizeof line, "level %d: %d frames%s, p50 %.1f us, p99 %.1f us, worst %.1f us\n",
                      level, t.frames, t.solved ? " (checker's taps)" : " (no taps)", t.p50, t.p99, t.worst);
        bench::report() << line;
        worstP99 = std::max(worstP99, t.p99);
    }
    bench::printFigure(
        {shipped ? "frame p99, worst shipped level" : "frame p99 (no shipped levels; 1,000 obstacles)",
         worstP99 / 1000.0, 0.0, "ms", "< 0.5 ms", worstP99 < 500.0});
}

}  // namespace

int main(int argc, char** argv) {
    bench::silenceGameChatter();
    Results::initialise(argc, argv);
    for (int count : kGeneratedCounts) bench::writeGeneratedLevel(kGeneratedBase + count, count);
    bench::startEngine(std::make_unique<bench::NoDrawBackend>());
    const std::vector<LevelCase> levels = frameLevels();
    for (const LevelCase& level : levels) {
        benchmark::RegisterBenchmark(("frame/ours/" + level.label).c_str(), ourFrame, level.number)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("frame/raw/" + level.label).c_str(), rawStep, level.number)
            ->Unit(benchmark::kMicrosecond);
    }
    Results::run();
    reportRatios(levels);
    reportPercentiles();
    engine::Director::getInstance()->reset();
    benchmark::Shutdown();
    return 0;
}
