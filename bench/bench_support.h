// What the benchmarks share: a game running on a backend that draws nothing,
// shipped and generated level files, a raw Box2D copy of the game's world,
// the figure table every benchmark prints, and the game's chatter kept off
// the report.
//
// Each benchmark executable answers one question and prints, after Google
// Benchmark's own lines, one "figure" line per row of the table that
// scripts/bench gathers: name, ours, raw, ratio and target.
#pragma once

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/backend.h"
#include "headless_backend.h"

class GameScene;
class GameLayer;

namespace bench {

constexpr float kDt = 1.0f / 60.0f;
// The countdown lets the car go after one second; a few frames more and it is climbing.
constexpr int kCountdownFrames = 70;

// ---- Output

// The game writes to standard output (its debug lines, "Level No= 5"). The
// report goes to the real standard output; the game's output to /dev/null.
std::ostream& report();
void silenceGameChatter();

// One row of the table.
struct Figure {
    Figure() = default;
    Figure(std::string name_, double ours_, double raw_, std::string unit_, std::string target_,
           bool met_ = true)
        : name(std::move(name_)),
          ours(ours_),
          raw(raw_),
          unit(std::move(unit_)),
          target(std::move(target_)),
          met(met_) {}
    std::string name;
    double ours = 0.0;
    double raw = 0.0;  // 0: no raw counterpart
    std::string unit;
    std::string target;  // as the issue states it, e.g. "ratio <= 1.5"
    bool met = true;
    // The figures' spread over the rounds, e.g. "ours 8.7-9.9, raw 4.5-5.0, ratio 1.7-2.1 (7 rounds)".
    std::string spread;
    // Set when the ratio is not ours / raw (the median of each round's own ratio, say).
    std::optional<double> ratio;
};
// Prints "figure<TAB>name<TAB>ours<TAB>raw<TAB>ratio<TAB>unit<TAB>target<TAB>met|MISSED<TAB>spread".
void printFigure(const Figure& figure);

// ---- Rounds: ours and raw interleaved

// Median and spread of one figure over the rounds.
struct Spread {
    double median = 0.0, low = 0.0, high = 0.0;  // median, minimum, maximum
    double q1 = 0.0, q3 = 0.0;                   // quartiles
    int rounds = 0;
};
Spread spreadOf(std::vector<double> values);
// "8.7-9.9" at the given scale (the median is the figure's own column).
std::string rangeText(const Spread& spread, double scale = 1.0);

// Runs every case added, one round each in turn (A B C A B C ...), for
// --rounds rounds (7; 1 with --smoke), so that a change in the machine's load
// falls on every case alike. Each case is first calibrated to about
// --round-seconds (0.25; brief with --smoke) per round. A case measures
// itself: it runs the iterations asked for and returns the nanoseconds they
// took, leaving out its own untimed preparation. --filter TEXT keeps the
// cases whose name contains TEXT. Results::initialise reads the flags.
class Rounds {
  public:
    using Measure = std::function<double(long iterations)>;
    void add(const std::string& name, Measure measure);
    // A case that runs for a time of its own, whatever it is asked (another program, say): not calibrated.
    void addFixed(const std::string& name, Measure measure, long iterations);
    void run();
    // Nanoseconds per iteration of each round, in round order; empty when the case did not run.
    const std::vector<double>& perRound(const std::string& name) const;
    std::optional<Spread> spread(const std::string& name) const;
    // Each round's ours / raw, paired by round.
    std::optional<Spread> ratio(const std::string& ours, const std::string& raw) const;
    static int roundCount();

  private:
    struct Case {
        std::string name;
        Measure measure;
        long iterations = 1;
        bool calibrated = true;
        std::vector<double> perIteration;
    };
    std::vector<Case> m_cases;
};
// One figure from two interleaved cases: medians, the paired ratio, the spread.
Figure comparedFigure(const Rounds& rounds, const std::string& name, const std::string& ours,
                      const std::string& raw, double scale, const std::string& unit,
                      const std::string& target, const std::function<bool(double ratio)>& met);

// Runs the registered benchmarks with a reporter that remembers each result's
// real time per iteration (in nanoseconds) by benchmark name.
class Results {
  public:
    // Parses Google Benchmark's flags (and --smoke, which makes every run brief).
    static void initialise(int& argc, char** argv);
    static bool isSmoke();
    static void run();
    // Nanoseconds per iteration, or nullopt when the benchmark did not run.
    static std::optional<double> nanoseconds(const std::string& name);
    static std::optional<double> counter(const std::string& name, const std::string& counterName);
};

// ---- Levels

// Folder holding generated level files for this run (made on first use, removed at exit).
const std::string& generatedLevelDir();
// A generated level: walls the whole way up, obstacles of every known type
// spread over the track's middle (where a car climbing the left wall never
// touches them) and a finish line above them. The file holds the finish
// line; playLevel adds the walls and obstacles.
void writeGeneratedLevel(int number, int obstacleCount);
// The level numbers of the shipped level files (Resources/LevelData<n>.xml), ascending.
std::vector<int> shippedLevels();
std::string shippedLevelPath(int number);
// The frames (from 0, the first after the load) at which the level's checked
// solution taps: tests/levels/LevelData<n>.solution, or the folder named by
// WOBBITY_BENCH_SOLUTIONS. Empty when there is none.
std::vector<int> solutionTaps(int level);
struct LevelStats {
    int walls = 0;
    int obstacles = 0;
    float height = 0.0f;  // level units, from the lowest to the highest asset
};
LevelStats readLevelStats(const std::string& path);
// The shipped level with the most obstacles per level unit of height, or 0.
int densestShippedLevel();
// The shipped level with the most assets, or 0.
int largestShippedLevel();

// ---- The game

// A headless backend that keeps no copy of the frames it is handed.
class NoDrawBackend : public engine::HeadlessBackend {
  public:
    void render(const engine::DrawList&) override {}
};

// Installs a backend, a fresh settings folder, the search paths (generated
// levels, then the built resources) and quiet logs. Once per process.
void startEngine(std::unique_ptr<engine::Backend> backend);
// Replaces the running scene with a new game scene playing the level, and
// runs the countdown frames.
GameScene* playLevel(int number, int countdownFrames = kCountdownFrames);
GameLayer* gameLayer();
// Sound calls the backend has seen (a NoDrawBackend), and the level's obstacles.
std::size_t soundCallCount();
std::size_t obstacleCount();
// True while the level is being played (the main loop scheduled, no pop-up).
bool isPlaying();
void frames(int count);
// A tap at the middle of the screen, delivered by the next frame.
void queueTap(bool began);

// ---- Raw Box2D

// A world with the same settings and the same bodies (type, place, speed,
// enabled and awake state, fixtures with the same shapes and flags) as the
// game's, in the same order, and no listener.
std::unique_ptr<b2World> mirrorWorld(const b2World& world);
struct WorldCounts {
    int bodies = 0;
    int enabled = 0;
    int contacts = 0;
};
WorldCounts countWorld(const b2World& world);

// ---- Machine

// Peak resident size of this process so far, in MiB.
double peakResidentMiB();
// Starts a program with its output to /dev/null; its pid, or -1 if it could not start.
int spawnQuietly(std::vector<std::string> args);
std::string machineDescription();

}  // namespace bench
