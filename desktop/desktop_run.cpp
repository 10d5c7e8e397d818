#include "desktop_run.h"

#include <algorithm>
#include <cstdio>

#include "engine/application.h"
#include "engine/audio.h"
#include "engine/background_work.h"
#include "engine/director.h"
#include "engine/settings.h"

namespace desktop {

namespace {
using engine::Director;

constexpr double kHeadlessDt = 1.0 / 60.0;
// A stall (a dragged window, a debugger) must not become one giant step.
constexpr double kLongestClockDt = 0.25;
// How long an idle window sleeps when no input comes: what other threads post
// (a decoded picture, a sound) waits at most this long.
constexpr double kIdleWait = 0.2;
}  // namespace

DesktopRun::DesktopRun(engine::SdlBackend& backend, RunSettings settings)
    : m_backend(backend), m_settings(std::move(settings)) {
    if (m_settings.headless && !m_settings.fixedDt) m_settings.fixedDt = kHeadlessDt;
    if (m_settings.script) m_runner.emplace(std::move(*m_settings.script));
    Director::getInstance()->setDrawOnlyOnChange(!m_settings.headless && m_settings.drawOnlyOnChange);
}

int DesktopRun::run() {
    // A write made in play (a checkpoint crossed, a level finished) is saved
    // on the worker: its frame waits for no lock and no disk sync.
    engine::SettingsStore* settings = engine::SettingsStore::getInstance();
    settings->setSaveWorker(&engine::BackgroundWork::shared());
    m_backend.runLoop([this] { return step(); });
    settings->setSaveWorker(nullptr);
    return m_status;
}

bool DesktopRun::step() {
    if (m_settings.maxFrames && m_framesRun >= *m_settings.maxFrames) return finish(0);
    if (!pollWindow()) return finish(0);
    const double frameStart = m_backend.monotonicSeconds();
    double dt = nextDt();
    if (m_settings.frameDriver && !m_settings.frameDriver(dt)) return finish(0);
    if (m_runner) {
        std::string error;
        const ScriptRunner::Next next = m_runner->advance(dt, *this, error);
        if (next == ScriptRunner::Next::Failed) {
            std::fprintf(stderr, "wobbity: %s\n", error.c_str());
            return finish(1);
        }
        if (next == ScriptRunner::Next::Quit) return finish(0);
        if (next == ScriptRunner::Next::End) {
            if (m_settings.headless) return finish(0);
            m_runner.reset();  // a player takes over the window
        }
    }
    if (m_settings.beforeFrame) m_settings.beforeFrame();
    Director::getInstance()->mainLoop(static_cast<float>(dt));
    ++m_framesRun;
    if (!m_settings.headless) pace(frameStart);
    return true;
}

bool DesktopRun::finish(int status) {
    m_status = status;
    m_finished = true;
    if (m_settings.onFinish) m_settings.onFinish(status);
    return false;
}

bool DesktopRun::pollWindow() {
    m_events.clear();
    m_backend.pollInput(m_events);
    for (const engine::InputEvent& event : m_events) {
        switch (event.kind) {
            case engine::InputEvent::Kind::Quit:
                return false;
            case engine::InputEvent::Kind::Background:
                enterBackground();
                break;
            case engine::InputEvent::Kind::Foreground:
                enterForeground();
                break;
            default:
                queueInput(event);
                break;
        }
    }
    return true;
}

double DesktopRun::nextDt() {
    if (m_settings.fixedDt) return *m_settings.fixedDt;
    const double now = m_backend.monotonicSeconds();
    const double interval = Director::getInstance()->getAnimationInterval();
    // Time spent idle changed nothing: the frame after it counts one interval,
    // so an action a tap starts does not jump ahead by the sleep.
    const double dt = m_lastFrameStart < 0.0 || m_wasIdle ? interval : now - m_lastFrameStart;
    m_lastFrameStart = now;
    m_wasIdle = false;
    return std::clamp(dt, 0.0, kLongestClockDt);
}

// Sleeps out what is left of the frame interval, on the beat. A present that waited for
// the display has already used it up (nothing is left to sleep); one that did
// not wait, vsync claimed or not (Xvfb, a compositor that ignores it), leaves
// the rest to sleep, so frames come at the interval either way.
// A frame that drew nothing waits for input instead, so a tap is taken at
// once; an idle director lets it wait longer (with the clock's dt, and no
// script or replay: their times mean one frame an interval).
void DesktopRun::pace(double frameStart) {
    Director* director = Director::getInstance();
    const double interval = director->getAnimationInterval();
    if (director->wasLastFrameDrawn() || !director->isDrawOnlyOnChange()) {
        m_backend.sleepSeconds(m_beat.deadline(frameStart, interval) - m_backend.monotonicSeconds());
        return;
    }
    if (!m_settings.fixedDt && !m_runner && !m_settings.frameDriver && director->isIdle()) {
        m_wasIdle = true;
        m_backend.waitForInput(frameStart + kIdleWait - m_backend.monotonicSeconds());
        return;
    }
    m_backend.waitForInput(frameStart + interval - m_backend.monotonicSeconds());
}

void DesktopRun::queueInput(const engine::InputEvent& input) {
    Director::getInstance()->queueInput(input);
}

void DesktopRun::enterBackground() {
    if (engine::Application* application = engine::Application::getInstance()) {
        application->enterBackground();
        return;
    }
    if (m_inBackground) return;
    m_inBackground = true;
    Director::getInstance()->stopAnimation();
    engine::AudioEngine::getInstance()->pauseBackgroundMusic();
}

void DesktopRun::enterForeground() {
    if (engine::Application* application = engine::Application::getInstance()) {
        application->enterForeground();
        return;
    }
    if (!m_inBackground) return;
    m_inBackground = false;
    Director::getInstance()->startAnimation();
    engine::AudioEngine::getInstance()->resumeBackgroundMusic();
}

bool DesktopRun::saveScreenshot(const std::string& path, std::string& error) {
    return m_backend.saveScreenshot(Director::getInstance()->getLastDrawList(), path, error);
}

}  // namespace desktop
