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
// Every level's check, the reports in the order of `levels`. With jobs enough (kJobsPerLevel for each)
// the levels are checked side by side, each in a process of its own with a copy of the settings as
// they were, their tries taking turns for the jobs' places: while one level waits for a round's
// slowest try or probes for its next loss, the other's tries keep the cores busy.
inline constexpr int kJobsPerLevel = 6;  // 15 jobs: two levels (one alone keeps about 9 busy)
std::vector<LevelReport> checkLevels(const CheckSetup& setup, const std::vector<int>& levels);
// A report as bytes and back, to hand it from a level's process; nothing from bytes cut short.
std::string encodeReport(const LevelReport& report);
std::optional<LevelReport> decodeReport(const std::string& bytes);
// Every tap of the solution: its frame, where the car was, and its window.
std::string formatTaps(const LevelReport& report);
std::string formatReport(const std::vector<LevelReport>& reports, bool markdown);

}  // namespace levelcheck
