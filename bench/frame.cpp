// frame: what one game frame costs without drawing (input, scheduler and
// actions, the game layer's update, the visit that builds the draw list),
// beside a raw Box2D world holding the same bodies in the same enabled state
// stepped with the same dt and iterations.
//
// Levels: the densest shipped level and generated levels of 100 to 10,000
// obstacles. Each window plays frames from just after the countdown, then the
// level is loaded again (untimed), so every frame measured sits in the same
// stretch of the level. A window ends before the car first meets a hazard
// (found once per level by playing it without taps): the raw world has no
// listener to end it, so both sides step the same frames. Ours and raw run
// interleaved, round after round (bench::Rounds); each figure is the median
// over the rounds with their spread. The cost per added obstacle is the slope
// of a least-squares line through the generated levels' frame costs, fitted
// in each round. Afterwards every shipped level is played once through with
// its checked solution's taps (tests/levels) and each frame is timed on its
// own for the 99th percentile.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "GameLayer.h"
#include "bench_support.h"
#include "engine/director.h"

namespace {

using bench::Figure;
using bench::Results;
using Clock = std::chrono::steady_clock;

constexpr int kMaxWindowFrames = 300;
// Frames kept clear of the first contact with a hazard: the frame that meets it is not measured.
constexpr int kWindowMargin = 5;
constexpr int kGeneratedBase = 9000;  // LevelData9100.xml holds 100 obstacles, and so on
const int kGeneratedCounts[] = {100, 1000, 3000, 10000};
const int kSmokeCounts[] = {100, 300};

struct LevelCase {
    std::string label;
    int number;
    int obstacles = 0;  // generated levels: their obstacle count; shipped: 0
};

std::vector<LevelCase> frameLevels() {
    std::vector<LevelCase> levels;
    if (int densest = bench::densestShippedLevel()) levels.push_back({"densest", densest});
    const auto add = [&](int count) {
        levels.push_back({"obstacles" + std::to_string(count), kGeneratedBase + count, count});
    };
    if (Results::isSmoke()) {
        for (int count : kSmokeCounts) add(count);
    } else {
        for (int count : kGeneratedCounts) add(count);
    }
    return levels;
}

// A crash or the finish ends the level's play (two flags: the check must cost nothing).
bool windowEnded(const GameLayer& layer) {
    return layer.isFailedPopupShown() || layer.isCompletePopupShown();
}

// The frames a window of the level holds: up to kMaxWindowFrames, ending
// kWindowMargin frames before the play would end without taps.
int windowFrames(int level) {
    static std::map<int, int> known;
    if (auto it = known.find(level); it != known.end()) return it->second;
    bench::playLevel(level);
    const GameLayer* layer = bench::gameLayer();
    int frames = 0;
    while (frames < kMaxWindowFrames + kWindowMargin && !windowEnded(*layer)) {
        engine::Director::getInstance()->mainLoop(bench::kDt);
        ++frames;
    }
    const int window = windowEnded(*layer) ? std::max(1, frames - kWindowMargin) : kMaxWindowFrames;
    if (windowEnded(*layer)) {
        bench::report() << "level " << level << ": the play ends at window frame " << frames
                        << " without taps; windows of " << window << " frames\n";
    }
    known[level] = window;
    return window;
}

double elapsedNs(Clock::time_point since) {
    return std::chrono::duration<double, std::nano>(Clock::now() - since).count();
}

// ---- The sides: each plays `iterations` frames of the level's window, windows
// started afresh (untimed) as often as needed, and returns the time the frames took.
// A new side is one more function and one more row of kSides.

// The timed loops stand in functions of their own, so a profiler can take
// them alone: valgrind --tool=callgrind --collect-atstart=no
// --toggle-collect='*playWindow*' (or '*stepWindow*').
[[gnu::noinline]] void playWindow(engine::Director& director, const GameLayer& layer, long frames) {
    for (long frame = 0; frame < frames && !windowEnded(layer); ++frame) director.mainLoop(bench::kDt);
}

[[gnu::noinline]] void stepWindow(b2World& world, long frames) {
    for (long frame = 0; frame < frames; ++frame) world.Step(bench::kDt, 8, 1);
}

double ourFrames(int level, long iterations) {
    const int window = windowFrames(level);
    engine::Director* director = engine::Director::getInstance();
    double ns = 0.0;
    long left = iterations;
    while (left > 0) {
        bench::playLevel(level);
        const GameLayer* layer = bench::gameLayer();
        const long run = std::min<long>(left, window);
        const auto start = Clock::now();
        playWindow(*director, *layer, run);
        ns += elapsedNs(start);
        left -= run;
    }
    return ns;
}

// The same window, stepped by a raw copy of the world as it stands when the window starts.
double rawSteps(int level, long iterations) {
    static std::map<int, std::unique_ptr<b2World>> atWindowStart;
    std::unique_ptr<b2World>& original = atWindowStart[level];
    if (!original) {
        bench::playLevel(level);
        original = bench::mirrorWorld(*bench::gameLayer()->GetWorld());
    }
    const int window = windowFrames(level);
    double ns = 0.0;
    long left = iterations;
    while (left > 0) {
        std::unique_ptr<b2World> world = bench::mirrorWorld(*original);
        const long run = std::min<long>(left, window);
        const auto start = Clock::now();
        stepWindow(*world, run);
        ns += elapsedNs(start);
        left -= run;
    }
    return ns;
}

struct Side {
    const char* name;
    double (*frames)(int level, long iterations);
};
const Side kSides[] = {
    {"ours", ourFrames},
    {"raw", rawSteps},
};

std::string caseName(const Side& side, const LevelCase& level) {
    return std::string("frame/") + side.name + "/" + level.label;
}

void describeWorlds(const std::vector<LevelCase>& levels) {
    for (const LevelCase& level : levels) {
        bench::playLevel(level.number);
        const bench::WorldCounts counts = bench::countWorld(*bench::gameLayer()->GetWorld());
        char line[160];
        std::snprintf(line, sizeof line, "level %d (%s): %d bodies, %d enabled, window %d frames\n",
                      level.number, level.label.c_str(), counts.bodies, counts.enabled,
                      windowFrames(level.number));
        bench::report() << line;
    }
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

// Least-squares slope of ns/frame over the obstacle count.
double slope(const std::vector<double>& counts, const std::vector<double>& ns) {
    const double n = static_cast<double>(counts.size());
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        sx += counts[i];
        sy += ns[i];
        sxx += counts[i] * counts[i];
        sxy += counts[i] * ns[i];
    }
    const double d = n * sxx - sx * sx;
    return d != 0.0 ? (n * sxy - sx * sy) / d : 0.0;
}

void reportFigures(const bench::Rounds& rounds, const std::vector<LevelCase>& levels) {
    for (const LevelCase& level : levels) {
        const bool judged = level.obstacles == 0 || level.obstacles >= 1000;
        bench::printFigure(bench::comparedFigure(
            rounds, "frame " + level.label + " (level " + std::to_string(level.number) + ")",
            caseName(kSides[0], level), caseName(kSides[1], level), 1e-3, "us/frame",
            judged ? "ratio <= 1.5" : "(reported)", [judged](double r) { return !judged || r <= 1.5; }));
    }
    // The cost of one more obstacle, fitted in each round over the generated levels.
    std::vector<const LevelCase*> generated;
    for (const LevelCase& level : levels) {
        if (level.obstacles > 0) generated.push_back(&level);
    }
    if (generated.size() < 2) return;
    std::vector<double> counts;
    for (const LevelCase* level : generated) counts.push_back(level->obstacles);
    std::map<std::string, std::vector<double>> slopes;  // side -> each round's slope
    std::vector<double> oursGrowth;                     // each round's frame at the most / at the fewest
    for (int round = 0; round < bench::Rounds::roundCount(); ++round) {
        for (const Side& side : kSides) {
            std::vector<double> ns;
            for (const LevelCase* level : generated) {
                const std::vector<double>& perRound = rounds.perRound(caseName(side, *level));
                if (static_cast<int>(perRound.size()) > round)
                    ns.push_back(perRound[static_cast<std::size_t>(round)]);
            }
            if (ns.size() != counts.size()) continue;
            slopes[side.name].push_back(slope(counts, ns));
            if (side.frames == ourFrames) oursGrowth.push_back(ns.back() / ns.front());
        }
    }
    const bench::Spread ours = bench::spreadOf(slopes["ours"]), raw = bench::spreadOf(slopes["raw"]);
    std::vector<double> ratios;
    for (std::size_t i = 0; i < std::min(slopes["ours"].size(), slopes["raw"].size()); ++i) {
        ratios.push_back(slopes["ours"][i] / slopes["raw"][i]);
    }
    const bench::Spread ratio = bench::spreadOf(ratios);
    std::string fitted;
    for (const LevelCase* level : generated)
        fitted += (fitted.empty() ? "" : ", ") + std::to_string(level->obstacles);
    Figure perObstacle{"frame cost per added obstacle (fit over " + fitted + ")",
                       ours.median,
                       raw.median,
                       "ns/obstacle",
                       "(reported)",
                       true};
    perObstacle.ratio = ratio.median;
    perObstacle.spread = "ours " + bench::rangeText(ours) + ", raw " + bench::rangeText(raw) + ", ratio " +
                         bench::rangeText(ratio) + " (" + std::to_string(ours.rounds) + " rounds)";
    bench::printFigure(perObstacle);
    // The frame should cost what is near the car: 10,000 obstacles within 1.5 times 100.
    const bench::Spread growth = bench::spreadOf(oursGrowth);
    const bool judged = generated.front()->obstacles == 100 && generated.back()->obstacles == 10000;
    Figure most{"frame at " + std::to_string(generated.back()->obstacles) + " obstacles / at " +
                    std::to_string(generated.front()->obstacles),
                growth.median,
                0.0,
                "x",
                judged ? "<= 1.5" : "(reported)",
                !judged || growth.median <= 1.5};
    most.spread = "ours " + bench::rangeText(growth) + " (" + std::to_string(growth.rounds) + " rounds)";
    bench::printFigure(most);
}

// Each shipped level played through once a round (up to three rounds, the
// levels interleaved); per level the median of the rounds' p99, and the worst
// level's with its rounds' spread.
void reportPercentiles() {
    std::vector<int> levels = bench::shippedLevels();
    const bool shipped = !levels.empty() && !Results::isSmoke();
    if (!shipped) levels = {kGeneratedBase + kSmokeCounts[1]};
    const int playRounds = std::min(3, bench::Rounds::roundCount());
    std::map<int, std::vector<PlayTimes>> plays;
    for (int round = 0; round < playRounds; ++round) {
        for (int level : levels)
            plays[level].push_back(playThrough(level, Results::isSmoke() ? 120 : 60 * 120));
    }
    bench::Spread worst;
    int worstLevel = 0;
    for (int level : levels) {
        std::vector<double> p50, p99, top;
        for (const PlayTimes& t : plays[level]) {
            p50.push_back(t.p50);
            p99.push_back(t.p99);
            top.push_back(t.worst);
        }
        const bench::Spread s99 = bench::spreadOf(p99);
        const PlayTimes& first = plays[level].front();
        char line[256];
        std::snprintf(
            line, sizeof line,
            "level %d: %d frames%s, p50 %.1f us, p99 %.1f us (%s), worst %.1f us; medians of %d plays\n",
            level, first.frames, first.solved ? " (checker's taps)" : " (no taps)",
            bench::spreadOf(p50).median, s99.median, bench::rangeText(s99).c_str(),
            bench::spreadOf(top).median, s99.rounds);
        bench::report() << line;
        if (s99.median > worst.median) {
            worst = s99;
            worstLevel = level;
        }
    }
    Figure figure{shipped ? "frame p99, worst shipped level (" + std::to_string(worstLevel) + ")"
                          : "frame p99 (300 obstacles, no taps)",
                  worst.median / 1000.0,
                  0.0,
                  "ms",
                  "< 0.5 ms",
                  worst.median < 500.0};
    figure.spread = "ours " + bench::rangeText(worst, 1e-3) + " (" + std::to_string(worst.rounds) + " plays)";
    bench::printFigure(figure);
}

}  // namespace

int main(int argc, char** argv) {
    bench::silenceGameChatter();
    Results::initialise(argc, argv);
    for (int count : kGeneratedCounts) bench::writeGeneratedLevel(kGeneratedBase + count, count);
    for (int count : kSmokeCounts) bench::writeGeneratedLevel(kGeneratedBase + count, count);
    bench::startEngine(std::make_unique<bench::NoDrawBackend>());
    const std::vector<LevelCase> levels = frameLevels();
    describeWorlds(levels);
    bench::Rounds rounds;
    for (const LevelCase& level : levels) {
        for (const Side& side : kSides) {
            rounds.add(caseName(side, level), [&side, number = level.number](long iterations) {
                return side.frames(number, iterations);
            });
        }
    }
    rounds.run();
    reportFigures(rounds, levels);
    reportPercentiles();
    engine::Director::getInstance()->reset();
    benchmark::Shutdown();
    return 0;
}
