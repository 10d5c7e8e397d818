// Scripted runs: a text file of commands played against the frame clock.
//
// One command a line; blank lines and lines starting with '#' are ignored:
//
//   wait SECONDS        run frames until their dt adds up to SECONDS
//   frames N            run N frames
//   tap X Y [FINGER]    a touch begins at the design point; one frame later it ends
//   down X Y [FINGER] | move X Y [FINGER] | up X Y [FINGER]
//                       one phase of a touch; FINGER (0 to 9, default 0)
//                       tells the touches of a multi-finger gesture apart
//   key NAME            a key press; one frame later its release. NAME: back,
//                       space, enter, tab, backtab (Shift+Tab), up, down,
//                       left, right (a pad's B, A, d-pad and stick give the same)
//   focus-lost          the window loses the keyboard focus (one frame)
//   background | foreground
//                       the application's trips to the background and back
//   screenshot FILE.png the current frame, rendered at 768 x 1024
//   quit                end the run
//
// Every input command takes effect in a frame of its own: down, move and up
// and focus-lost take one frame each; tap and key take two (the release comes in the
// second). The whole script is checked before anything runs, so a bad line
// stops the run before it starts. Not a test language: no conditions, no
// loops; what happened is read from the trace.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/backend.h"

namespace desktop {

struct ScriptStep {
    enum class Kind { Frames, Wait, Input, Background, Foreground, Screenshot, Quit };
    Kind kind = Kind::Frames;
    int line = 0;              // in the script file, for messages
    std::int64_t frames = 0;   // Frames
    double seconds = 0.0;      // Wait
    engine::InputEvent input;  // Input
    std::string path;          // Screenshot
};

struct Script {
    std::string name;  // the file, for messages
    std::vector<ScriptStep> steps;
};

// False, with "NAME:LINE: problem" in `error`, for the first bad line.
bool parseScript(const std::string& text, const std::string& name, Script& script, std::string& error);
// Reads and parses a script file.
bool loadScript(const std::string& path, Script& script, std::string& error);

// What a script does to the program it runs in.
class ScriptHost {
  public:
    virtual ~ScriptHost() = default;
    virtual void queueInput(const engine::InputEvent& input) = 0;
    virtual void enterBackground() = 0;
    virtual void enterForeground() = 0;
    virtual bool saveScreenshot(const std::string& path, std::string& error) = 0;
};

class ScriptRunner {
  public:
    enum class Next { Frame, End, Quit, Failed };

    explicit ScriptRunner(Script script) : m_script(std::move(script)) {}

    // Runs the commands due before the next frame, whose dt is given, and says
    // whether to run that frame, or that the script has ended, quit, or failed
    // (with the reason in `error`).
    Next advance(double dt, ScriptHost& host, std::string& error);

  private:
    void beginStep();

    Script m_script;
    std::size_t m_next = 0;
    bool m_inStep = false;
    std::int64_t m_framesLeft = 0;
    double m_secondsLeft = 0.0;
};

}  // namespace desktop
