// The desktop frame loop: input in, script steps, the director's frame, pacing.
//
// Each turn polls the backend (touches and keys go to the director; quitting
// and the trips to the background are handled here), runs the script's
// commands due before the frame, runs the frame, and, with a window, waits
// out the rest of the director's frame interval where vsync has not already.
// The frame time is fixed when asked (and always when headless) and the
// clock's otherwise. With a window a frame that would look like the last one
// is neither drawn nor shown; the wait after it ends early on input, and when
// the director is idle (nothing scheduled, no action, no fade) the loop
// sleeps until input comes, waking a few times a second for the tasks other
// threads post. The game's frame itself still runs at every turn. A headless run ends with its script or its
// frame limit. The backend's run loop calls one turn at a time (a plain loop on the desktop, the browser's
// animation frames on the web). Not the game's main loop: that is scheduled inside the director's frame.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "script.h"
#include "sdl_backend.h"

namespace desktop {

struct RunSettings {
    bool headless = false;
    std::optional<double> fixedDt;          // seconds; the clock's dt when absent
    std::optional<std::int64_t> maxFrames;  // stop after this many frames
    std::optional<Script> script;
    // Runs before every frame (the host's answers to last frame's requests).
    std::function<void()> beforeFrame;
    // Runs once when the run ends, with its exit status.
    std::function<void(int)> onFinish = {};
    // Runs before every frame and may set its time (a replay plays the times it
    // recorded); false ends the run.
    std::function<bool(double& dt)> frameDriver;
    // With a window: a frame that looks like the last one is not drawn, and
    // the loop sleeps until input when nothing is going on. Headless runs
    // draw (record) every frame.
    bool drawOnlyOnChange = true;
};

// The beat a window's drawn frames keep. Each frame ends at the last one's
// deadline plus the interval, so a wake-up that comes late is made up by the
// next frame instead of pushing every later frame back: sleeping to each
// frame's own start plus the interval lost every late wake-up for good
// (frames 16.84 ms apart on average instead of 16.67, one in about ninety
// shown twice on a 60 Hz display that a present does not wait for).
// A deadline is never later than the frame's start plus the interval (a
// present that waits for the display sets the beat), and a frame that starts
// after its deadline (a stall, a trip to the background, an idle wait) starts
// the beat again.
class FrameBeat {
  public:
    double deadline(double frameStart, double interval) {
        const double onBeat = m_last + interval;
        m_last = m_last < 0.0 || onBeat < frameStart ? frameStart + interval
                                                     : std::min(onBeat, frameStart + interval);
        return m_last;
    }

  private:
    double m_last = -1.0;
};

class DesktopRun : public ScriptHost {
  public:
    DesktopRun(engine::SdlBackend& backend, RunSettings settings);

    // Hands step() to the backend's run loop. Where that loop blocks (the
    // desktop) this returns the program's exit status at the end; where the
    // platform calls each frame itself (a web page) it returns at once, and
    // the run must outlive the loop (onFinish reports the end).
    int run();
    // One turn: input, the script's commands, one frame, pacing. False once
    // the run has ended (then finished() and status() tell how).
    bool step();
    bool finished() const { return m_finished; }
    int status() const { return m_status; }

    void queueInput(const engine::InputEvent& input) override;
    // The application's hooks when there is an application; otherwise the
    // frame loop and the music stop and start here.
    void enterBackground() override;
    void enterForeground() override;
    bool saveScreenshot(const std::string& path, std::string& error) override;

  private:
    // False when the window asked to quit.
    bool pollWindow();
    double nextDt();
    void pace(double frameStart);
    bool finish(int status);

    engine::SdlBackend& m_backend;
    RunSettings m_settings;
    std::optional<ScriptRunner> m_runner;
    std::vector<engine::InputEvent> m_events;  // kept between frames: polling allocates nothing
    bool m_inBackground = false;
    double m_lastFrameStart = -1.0;
    FrameBeat m_beat;
    bool m_wasIdle = false;  // the last turn ended in an idle wait
    std::int64_t m_framesRun = 0;
    int m_status = 0;
    bool m_finished = false;
};

}  // namespace desktop
