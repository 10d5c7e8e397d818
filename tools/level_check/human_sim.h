// A simulated human player, built on the checker's runs. It sees only what
// the screen showed a reaction time ago (below the HUD plates), so it learns
// of what a tap must avoid only once that has shown and the reaction has
// passed; it then aims at the middle of the first run of frames that get the
// car past it, as far as it can tell from what it has seen, and taps with a
// timing error drawn from a normal law. A run counts as finished when it
// reaches the finish line without losing the car once.
//
// Runs are seeded and deterministic. Runs that come back into the same state
// (same frame, car, gravity, obstacles left and timed states) share what was
// learnt there, so a hundred runs cost little more than a few.
#pragma once

#include <cstdint>
#include <vector>

#include "child_pool.h"
#include "level_run.h"

namespace levelcheck {

struct HumanPlayer {
    int reactionFrames = 15;  // 250 ms
    double sigmaFrames = 5.0;
};

struct HumanOptions {
    int runs = 100;
    std::uint64_t seed = 1;
    int maxFrames = 150 * 60;
    int jobs = 0;  // 0: one per core
};

struct HumanResult {
    HumanPlayer player;
    int finished = 0;  // of HumanOptions::runs
    int runs = 0;
};

// Plays every player `options.runs` times through the level.
std::vector<HumanResult> simulateHumans(const RunSetup& setup, const std::string& scratchDir, int level,
                                        const std::vector<HumanPlayer>& players, const HumanOptions& options);

// The players the level report names: reactions of 200, 250 and 300 ms, sigmas of 2.5, 5 and 8 frames.
std::vector<HumanPlayer> standardPlayers();

}  // namespace levelcheck
