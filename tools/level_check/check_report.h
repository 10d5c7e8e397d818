// One level's check, from its file's rules to the forgiveness of its
// solution, and the report table over several levels.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "search.h"

namespace levelcheck {

struct CheckSetup {
    RunSetup run;
    std::string scratchDir;  // children's settings folders
    int jobs = 0;            // 0: one per core
    int forgiveness = 60;    // frames each way; 0 skips the measure
    SearchOptions search;
    // Places shared with levels checked side by side: then every try takes one of them.
    const JobPlaces* places = nullptr;
    // The program that checks one level in a process of its own (level_check itself, see
    // runLevelProcess); empty: several levels are checked one after the other in this process.
    std::string levelProgram;
};

struct LevelReport {
    int level = 0;
    std::vector<std::string> problems;  // rules broken, assets the game refused
    std::optional<Solution> solution;
    std::vector<TapWindow> windows;  // one per tap, when measured
    int backtracks = 0;

    bool passed() const { return solution.has_value() && problems.empty(); }
    double seconds() const;
    // The narrowest tap window in frames (0 when there are no windows).
    int tightestWindow() const;
    int medianWindow() const;
};

// The shipped levels last this long at most and at least (the game tune plays once).
inline constexpr double kShortestLevelSeconds = 20.0;
inline constexpr double kLongestLevelSeconds = 90.0;
// Levels from this number on have a checkpoint.
inline constexpr int kFirstLevelWithCheckpoint = 4;

LevelReport checkLevel(const CheckSetup& setup, int level);
// Every level's check, the reports in the order of `levels`. With more than one job and a
// levelProgram, the levels are checked side by side, each in a process of that program started
// afresh (so its address space has no forebears to share its forks' and faults' bookkeeping with)
// from a copy of the settings as they were, up to one level per job at a time; their tries take
// turns for the jobs' places, so as the short levels end, the long ones get their places. A level
// whose process dies is reported as broken.
std::vector<LevelReport> checkLevels(const CheckSetup& setup, const std::vector<int>& levels);
// In a process started by checkLevels: reads what to check from `requestFd`, adopts the places in
// `placesFd`, checks the level and writes its report to `answerFd`. The exit status, 0 when the
// report was written.
inline constexpr const char* kLevelProcessOption = "--check-one-level-for-the-checker";
inline constexpr int kLevelProcessPlacesFd = 3;
int runLevelProcess(int requestFd, int answerFd, int placesFd);
// A report as bytes and back, to hand it from a level's process; nothing from bytes cut short.
std::string encodeReport(const LevelReport& report);
std::optional<LevelReport> decodeReport(const std::string& bytes);
// Every tap of the solution: its frame, where the car was, and its window.
std::string formatTaps(const LevelReport& report);
std::string formatReport(const std::vector<LevelReport>& reports, bool markdown);

}  // namespace levelcheck
