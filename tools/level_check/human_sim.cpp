#include "human_sim.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <thread>

#include "engine/settings.h"
#include "search.h"

namespace levelcheck {

namespace {

// A tap must keep the car going this much longer than the loss it avoids to count as getting past it.
constexpr int kPastFrames = 5;
// Runs are compared this long after the loss a tap avoided: every tap that avoided it has landed.
constexpr int kSettleFrames = 14;
// Taps are tried this far before the earliest a player can react (four of the widest sigmas).
constexpr int kEarlyFrames = 32;

// What one tap (and no tap after it) leads to.
struct Probe {
    int standing = 0;
    int frame = 0;  // lost or finished in it
    int threatShownAt = 0;
    bool reachedMerge = false;
    RunSignature atMerge;
};

struct State {
    TapPlan plan;
    int firstTap = 0;  // the earliest frame the next tap may begin in
    Probe outcome;     // of playing on without another tap
    bool probed = false;
    int probeFrom = 0;
    std::vector<Probe> probes;  // a tap in frame probeFrom + i
};

// Deterministic on every platform: a counter-based generator and Box-Muller.
struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return (static_cast<double>(next() >> 11) + 0.5) / 9007199254740992.0; }
    double normal() {
        return std::sqrt(-2.0 * std::log(uniform())) * std::cos(6.283185307179586 * uniform());
    }
};

Probe playOnce(LevelRun& run, int tap, int mergeFrame, int limit) {
    Probe probe;
    while (run.frame() < limit) {
        run.step(run.frame() == tap);
        const Standing standing = run.standing();
        if (run.frame() - 1 == mergeFrame && standing == Standing::Playing) {
            probe.reachedMerge = true;
            probe.atMerge = run.signature();
        }
        if (standing == Standing::Playing) continue;
        probe.standing = static_cast<int>(standing);
        probe.frame = run.frame() - 1;
        if (standing == Standing::Lost) probe.threatShownAt = run.firstFrameShowing(run.threatY());
        return probe;
    }
    probe.standing = static_cast<int>(Standing::Playing);
    probe.frame = run.frame();
    return probe;
}

template <typename T>
std::string bytesOf(const std::vector<T>& items) {
    return std::string(reinterpret_cast<const char*>(items.data()), items.size() * sizeof(T));
}

template <typename T>
std::vector<T> itemsOf(const std::string& bytes) {
    std::vector<T> items(bytes.size() / sizeof(T));
    if (!items.empty()) std::memcpy(items.data(), bytes.data(), items.size() * sizeof(T));
    return items;
}

// Two runs a player could not tell apart: the car at the same place to within half a frame of climb,
// at the same speed, with the same gravity, obstacles left and timed states. Taking one for the other
// keeps the runs to follow few (a speed-up pad otherwise leaves every run a little apart for good).
bool sameForAPlayer(const RunSignature& a, const RunSignature& b) {
    const auto near = [](float p, float q, float tolerance) {
        return p - q <= tolerance && q - p <= tolerance;
    };
    return near(a.x, b.x, 1.0f) && near(a.y, b.y, 7.5f) && near(a.vx, b.vx, 0.01f) &&
           near(a.vy, b.vy, 0.01f) && a.gravityX == b.gravityX && a.obstacles == b.obstacles &&
           a.flags == b.flags;
}

int coreCount() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 2 : static_cast<int>(cores);
}

class Simulation {
  public:
    Simulation(const RunSetup& setup, std::string scratchDir, int level, const HumanOptions& options)
        : m_setup(setup),
          m_scratch(std::move(scratchDir)),
          m_level(level),
          m_options(options),
          m_jobs(options.jobs > 0 ? options.jobs : coreCount()) {}

    std::vector<HumanResult> run(const std::vector<HumanPlayer>& players);

  private:
    struct Walker {
        std::size_t player;
        Random random;
        int state = 0;
        bool done = false;
        bool finished = false;
    };

    void probeAll(const std::vector<int>& ids);
    std::string probeState(const State& state, int innerJobs) const;
    int decide(const State& state, const HumanPlayer& player, Random& random) const;
    int childOf(int parent, int tap);
    void step(Walker& walker, const std::vector<HumanPlayer>& players);
    int mergeFrame(const State& state) const { return state.outcome.frame + kSettleFrames; }

    RunSetup m_setup;
    std::string m_scratch;
    int m_level;
    HumanOptions m_options;
    int m_jobs;
    std::vector<State> m_states;
    std::map<int, std::vector<int>> m_byMergeFrame;  // states reached by a tap, by the frame compared at
};

std::string Simulation::probeState(const State& state, int innerJobs) const {
    // This child keeps its settings in its own folder, as the children it forks will.
    RunSetup own = m_setup;
    own.settingsDir = engine::SettingsStore::getInstance()->getDirectory();
    LevelRun run(own, m_level);
    while (run.frame() < state.probeFrom && run.standing() == Standing::Playing)
        run.step(std::binary_search(state.plan.begin(), state.plan.end(), run.frame()));
    const int last = state.outcome.frame + 1;
    const auto count = static_cast<std::size_t>(std::max(0, last - state.probeFrom + 1));
    ChildPool pool(innerJobs, engine::SettingsStore::getInstance()->getDirectory(), m_scratch);
    const std::vector<std::optional<std::string>> answers = pool.runForBytes(count, [&](std::size_t i) {
        const Probe probe =
            playOnce(run, state.probeFrom + static_cast<int>(i), mergeFrame(state), m_options.maxFrames);
        return bytesOf(std::vector<Probe>{probe});
    });
    std::vector<Probe> probes;
    for (const auto& answer : answers) {
        std::vector<Probe> one = answer ? itemsOf<Probe>(*answer) : std::vector<Probe>{};
        probes.push_back(one.size() == 1 ? one.front()
                                         : Probe{static_cast<int>(Standing::Lost), 0, 0, false, {}});
    }
    return bytesOf(probes);
}

void Simulation::probeAll(const std::vector<int>& ids) {
    if (ids.empty()) return;
    const int outer = std::min<int>(m_jobs, static_cast<int>(ids.size()));
    const int inner = std::max(1, m_jobs / outer);
    ChildPool pool(outer, m_setup.settingsDir, m_scratch);
    const auto answers = pool.runForBytes(ids.size(), [&](std::size_t i) {
        return probeState(m_states[static_cast<std::size_t>(ids[i])], inner);
    });
    for (std::size_t i = 0; i < ids.size(); ++i) {
        State& state = m_states[static_cast<std::size_t>(ids[i])];
        state.probes = answers[i] ? itemsOf<Probe>(*answers[i]) : std::vector<Probe>{};
        state.probed = true;
    }
}

// The frame the player's tap begins in.
int Simulation::decide(const State& state, const HumanPlayer& player, Random& random) const {
    const int lostAt = state.outcome.frame;
    // The player answers what it has seen, its own last tap included.
    const int decideAt = std::max({state.outcome.threatShownAt + player.reactionFrames, state.firstTap,
                                   state.plan.empty() ? 0 : state.plan.back() + player.reactionFrames});
    const int seenAt = decideAt - player.reactionFrames;  // the screen the player has seen by then
    const auto safe = [&](int tap) {
        const auto i = static_cast<std::size_t>(tap - state.probeFrom);
        if (tap < state.probeFrom || i >= state.probes.size()) return false;
        const Probe& p = state.probes[i];
        if (p.standing != static_cast<int>(Standing::Lost)) return true;
        // Lost to something not yet on screen: the player cannot tell this tap from a good one.
        return p.frame > lostAt + kPastFrames || p.threatShownAt > seenAt;
    };
    int first = decideAt;
    while (first < lostAt && !safe(first)) ++first;
    int last = first;
    while (last + 1 < lostAt && safe(last + 1)) ++last;
    const double aim = first < lostAt ? 0.5 * (first + last) : decideAt;
    const int tap = static_cast<int>(std::lround(aim + player.sigmaFrames * random.normal()));
    return std::max(tap, state.firstTap);
}

int Simulation::childOf(int parent, int tap) {
    const State& from = m_states[static_cast<std::size_t>(parent)];
    const auto i = static_cast<std::size_t>(std::max(0, tap - from.probeFrom));
    Probe probe = i < from.probes.size() ? from.probes[i] : from.outcome;
    if (i >= from.probes.size()) probe.reachedMerge = false;
    const int merge = mergeFrame(from);
    if (probe.reachedMerge) {
        for (int id : m_byMergeFrame[merge]) {
            const State& other = m_states[static_cast<std::size_t>(id)];
            // The same state at the same frame: the same future.
            if (other.outcome.reachedMerge && sameForAPlayer(other.outcome.atMerge, probe.atMerge)) return id;
        }
    }
    State child;
    child.plan = from.plan;
    child.plan.push_back(tap);
    child.firstTap = tap + kTapFrames;
    child.outcome = probe;
    m_states.push_back(std::move(child));
    const int id = static_cast<int>(m_states.size()) - 1;
    if (probe.reachedMerge) m_byMergeFrame[merge].push_back(id);
    return id;
}

void Simulation::step(Walker& walker, const std::vector<HumanPlayer>& players) {
    const State& state = m_states[static_cast<std::size_t>(walker.state)];
    const int tap = decide(state, players[walker.player], walker.random);
    if (tap > state.outcome.frame + 1) {  // too late: the car is gone
        walker.done = true;
        return;
    }
    const int child = childOf(walker.state, tap);
    const Probe& outcome = m_states[static_cast<std::size_t>(child)].outcome;
    walker.state = child;
    if (outcome.standing == static_cast<int>(Standing::Lost)) return;
    walker.done = true;
    walker.finished = outcome.standing == static_cast<int>(Standing::Finished);
}

std::vector<HumanResult> Simulation::run(const std::vector<HumanPlayer>& players) {
    // The root: the level played without a tap.
    {
        LevelRun root(m_setup, m_level);
        State start;
        ChildPool pool(1, m_setup.settingsDir, m_scratch);
        const auto answer = pool.runForBytes(1, [&](std::size_t) {
            return bytesOf(std::vector<Probe>{playOnce(root, -1, -1, m_options.maxFrames)});
        });
        const std::vector<Probe> probe = answer[0] ? itemsOf<Probe>(*answer[0]) : std::vector<Probe>{};
        if (probe.size() == 1) start.outcome = probe.front();
        m_states.push_back(start);
    }
    std::vector<Walker> walkers;
    for (std::size_t p = 0; p < players.size(); ++p) {
        for (int k = 0; k < m_options.runs; ++k) {
            Random random{m_options.seed * 0x100000001B3ull + static_cast<std::uint64_t>(m_level) * 7919u +
                          p * 104729u + static_cast<std::uint64_t>(k) * 1299709u};
            Walker walker{p, random};
            const Probe& root = m_states.front().outcome;
            if (root.standing != static_cast<int>(Standing::Lost)) {
                walker.done = true;
                walker.finished = root.standing == static_cast<int>(Standing::Finished);
            }
            walkers.push_back(walker);
        }
    }
    for (;;) {
        std::vector<int> needed;
        for (const Walker& w : walkers) {
            State& s = m_states[static_cast<std::size_t>(w.state)];
            if (w.done || s.probed || std::find(needed.begin(), needed.end(), w.state) != needed.end())
                continue;
            const int fastest =
                players.empty() ? 0 : std::min_element(players.begin(), players.end(), [](auto& a, auto& b) {
                                          return a.reactionFrames < b.reactionFrames;
                                      })->reactionFrames;
            s.probeFrom = std::max(s.firstTap, s.outcome.threatShownAt + fastest - kEarlyFrames);
            needed.push_back(w.state);
        }
        if (needed.empty()) break;
        if (std::getenv("LEVEL_HUMAN_DEBUG"))
            std::fprintf(stderr, "probing %zu states (%zu known)\n", needed.size(), m_states.size());
        probeAll(needed);
        for (Walker& w : walkers)
            if (!w.done) step(w, players);
    }
    std::vector<HumanResult> results;
    for (std::size_t p = 0; p < players.size(); ++p) {
        HumanResult result{players[p], 0, 0};
        for (const Walker& w : walkers) {
            if (w.player != p) continue;
            ++result.runs;
            result.finished += w.finished ? 1 : 0;
        }
        results.push_back(result);
    }
    return results;
}

}  // namespace

std::vector<HumanResult> simulateHumans(const RunSetup& setup, const std::string& scratchDir, int level,
                                        const std::vector<HumanPlayer>& players,
                                        const HumanOptions& options) {
    Simulation simulation(setup, scratchDir, level, options);
    return simulation.run(players);
}

std::vector<HumanPlayer> standardPlayers() {
    std::vector<HumanPlayer> players;
    for (const int ms : {200, 250, 300})
        for (const double sigma : {2.5, 5.0, 8.0}) players.push_back({ms * 60 / 1000, sigma});
    return players;
}

}  // namespace levelcheck
