/*
 * Turns a solution into wobbity script text and reads the tap frames back out of such text. Both
 * directions keep one running frame count, in which a tap uses up kTapFrames frames, so a plan
 * that is written and read again keeps its taps.
 */
#include "solution_script.h"

#include <sstream>

namespace levelcheck {

std::string writeSolutionScript(int level, const Solution& solution) {
    std::ostringstream out;
    out << "# Level " << level << ": a finishing run found by level_check, " << solution.taps.size()
        << " taps, finished in frame " << solution.finishFrame << ".\n"
        << "# Frame 0 is the first frame after the level is loaded; every frame is 1/60 s.\n"
        << "# Replay: wobbity --headless --level " << level << " --script THIS_FILE --trace run.jsonl\n";
    int frame = 0;
    for (const int tap : solution.taps) {
        // Taps at 10 and 12 give "frames 10" and two tap lines: the first tap moves frame on to
        // 12, so no wait stands between them.
        if (tap > frame) out << "frames " << tap - frame << "\n";
        out << "tap " << kTapPoint.x << " " << kTapPoint.y << "\n";
        frame = tap + kTapFrames;
    }
    // Frames count from 0, so a finish in frame 100 means 101 frames have run; with the 30 after
    // it the script lasts 131.
    const int end = solution.finishFrame + 1 + kFramesAfterFinish;
    if (end > frame) out << "frames " << end - frame << "\n";
    return out.str();
}

std::optional<ScriptPlan> readSolutionScript(const std::string& text, std::string& error) {
    ScriptPlan plan;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::istringstream words(line);
        std::string command;
        if (!(words >> command) || command[0] == '#') continue;
        if (command == "frames") {
            int count = 0;
            if (!(words >> count) || count < 0) {
                error = "line " + std::to_string(number) + ": frames needs a count";
                return std::nullopt;
            }
            plan.frames += count;
        } else if (command == "tap") {
            // The tap begins after the frames counted so far; its coordinates are not looked at.
            plan.taps.push_back(plan.frames);
            plan.frames += kTapFrames;
        } else {
            error = "line " + std::to_string(number) + ": only frames and tap lines are read, not '" +
                    command + "'";
            return std::nullopt;
        }
    }
    return plan;
}

}  // namespace levelcheck
