// One level file through the whole loader, as a player's device would meet it:
// the bytes become a level file of their own, a game scene on the headless
// backend loads it, the car is released and tapped across a few times, and
// the level is unloaded again. Shared by the libFuzzer target, the corpus
// replay and the reliability tests, so all of them run exactly this path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace levelrun {

// The level number the bytes are played as: no shipped level has it, so what
// stands in levelFolder() (a file, a folder, nothing) is all there is.
constexpr int kLevelNumber = 99;
// Frames played after the load: the one-second countdown, then a little play.
constexpr int kFramesPlayed = 120;

struct Outcome {
    int bodiesAfterUnload = -1;  // the world must be empty again
    bool loaded = false;         // a game layer came up
    int framesToEnd = -1;        // when the level ended (lost or finished), if it did while played
};

// A folder of this process for the level file (made on first use), searched
// before the resources tree.
const std::string& levelFolder();
// The file the bytes are written to.
std::string levelPath();

// Writes the bytes as the level file and plays it (on to its end, within frameLimit, when given).
Outcome playLevelBytes(const std::uint8_t* data, std::size_t size, int frameLimit = 0);
// Plays whatever stands at levelPath() (a file, a folder, nothing).
Outcome playLevelFile();
// The same, played on until the level ends or frameLimit frames have passed.
Outcome playLevelFileToEnd(int frameLimit);

}  // namespace levelrun
