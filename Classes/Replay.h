// A run of one level as a small text file: what the player did (the frame
// times of the level's updates, the taps and the pauses, by the level's fixed
// 1/60 s steps), how it ended, and where the car was after every step (the
// ghost's path). The level's fixed steps make the run play again exactly the
// same from this alone. Replay files are outside input: the reader checks
// every line, size and number, and names no file but the level by number.
//
//     wobbity-replay 1
//     level 3
//     level-file fnv1a64 5d1c0e6a3b2f9a17
//     lives 3
//     result complete 2040 1963
//     frames 1
//     dt 3c888889 2021
//     taps 2
//     t 61
//     t 120
//     pauses 1
//     p 300 45
//     path 1964
//     153.60 277.33
//     ...
//     check fnv1a64 0a1b2c3d4e5f6071
//
// "level-file" is the FNV-1a hash (64 bits) of the level file's bytes: a
// replay of another version of the level does not play. "result" is how the
// run ended (complete or failed), its score and its steps. Each "dt" line is
// a frame time (the bits of the 32-bit float, in hex) and how many updates in
// a row had it. "t STEP" is a tap made when STEP steps had run; "p STEP
// FRAMES" a pause then, and how many frames it lasted. The path holds the
// car's position (points) at step 0 and after each step while the car was on
// the track. The last line is the hash of every byte before it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/geometry.h"

enum class RunOutcome { Complete, Failed };

struct ReplayFrames {
    std::uint32_t dtBits = 0;  // the frame time's float, bit for bit
    std::uint32_t count = 0;
};

struct ReplayPause {
    long long step = 0;
    int heldFrames = 0;
};

struct Replay {
    static constexpr int kFormatVersion = 1;
    // An hour of play at 60 steps a second: more is not a run of this game.
    static constexpr long long kMostSteps = 60LL * 60 * 60;
    static constexpr long long kMostFrames = 4 * kMostSteps;
    static constexpr std::size_t kMostTaps = 100000;
    static constexpr std::size_t kMostPauses = 10000;
    static constexpr int kMostHeldFrames = 1000000;
    static constexpr std::size_t kMostFileBytes = 8u << 20;

    int level = 0;
    std::uint64_t levelHash = 0;
    int lives = 3;
    RunOutcome outcome = RunOutcome::Failed;
    int score = 0;
    long long steps = 0;
    std::vector<ReplayFrames> frames;
    std::vector<long long> taps;
    std::vector<ReplayPause> pauses;
    std::vector<engine::Vec2> path;

    long long frameCount() const;
};

std::string writeReplay(const Replay& replay);
// False, with one line naming the line of the text and what is wrong, for anything but a whole replay.
bool readReplay(std::string_view text, Replay& replay, std::string& error);
// Reads and checks a replay file (at most kMostFileBytes). The error names the file.
bool loadReplayFile(const std::string& path, Replay& replay, std::string& error);
// A finished run beats one that is not; then the higher score; then the fewer steps.
bool isBetterRun(const Replay& candidate, const Replay& standing);

std::uint64_t fnv1a64(std::string_view bytes);
std::string hex64(std::uint64_t value);
// The hash of level N's file as the file utilities find it; nothing when it cannot be read.
std::optional<std::uint64_t> levelFileHash(int level);
// Checks that the replay was made on the level file as it is now; the error says why not.
bool matchesLevelFile(const Replay& replay, std::string& error);
// The same, against the hash of the level file as it was read (none: missing).
bool matchesLevelHash(const Replay& replay, std::optional<std::uint64_t> hash, std::string& error);

// Where the runs are kept: "replays" in the settings folder.
std::string replayFolder();
std::string bestReplayPath(int level);  // the best run of the level ("levelN.best")
std::string lastReplayPath(int level);  // the latest run of the level ("levelN.last")
