// Solutions as wobbity scripts: "frames N" and "tap X Y" lines, played from
// the level's start with `wobbity --headless --level N --script FILE`.
#pragma once

#include <optional>
#include <string>

#include "search.h"

namespace levelcheck {

// Frames run after the finish, so the level-complete pop-up is in the replay's trace.
inline constexpr int kFramesAfterFinish = 30;

std::string writeSolutionScript(int level, const Solution& solution);

struct ScriptPlan {
    TapPlan taps;
    int frames = 0;  // every frame the script runs
};

// Reads the taps back from a script of "frames", "tap", comment and blank
// lines; nothing (and the reason) for anything else.
std::optional<ScriptPlan> readSolutionScript(const std::string& text, std::string& error);

}  // namespace levelcheck
