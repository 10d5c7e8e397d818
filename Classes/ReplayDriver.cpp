/*
 * Plays a recorded run through the live level, one frame at a time. drive() asks the active
 * driver's step(), which waits for the right level to start recording, then feeds it taps, pauses
 * and frame times until the recorder counts another ended attempt. The level's RunRecorder is the
 * clock: its step count decides which input is due and its frame count picks the frame time, so
 * the driver's own cursors just move forward. The state goes from Waiting to Playing to Ended and
 * never back.
 */
#include "ReplayDriver.h"

#include <algorithm>
#include <cstring>

#include "GameLayer.h"
#include "GameScene.h"
#include "RunRecorder.h"
#include "engine/director.h"
#include "engine/log.h"

using namespace engine;

namespace {
// Owns the driver; null means ordinary play, and setting another destroys the one before.
std::unique_ptr<ReplayDriver> g_active;
// Frames outside the level's updates (a pause, the scene coming in) run at the game's rate.
constexpr double kIdleDt = 1.0 / 60.0;
// A pause in a replay is shown for at most a second.
constexpr int kLongestPauseFrames = 60;
// A run that goes on this long past its recorded frames has not ended as it did.
constexpr long long kMostOverrunFrames = 600;
// A level that never starts (a broken level file) gives up after this many frames.
constexpr int kMostWaitingFrames = 600;

const char* outcomeName(RunOutcome outcome) {
    return outcome == RunOutcome::Complete ? "complete" : "failed";
}

std::string describe(const Replay& run) {
    return std::string(outcomeName(run.outcome)) + " with " + std::to_string(run.score) + " points in " +
           std::to_string(run.steps) + " steps and " + std::to_string(run.taps.size()) + " taps";
}
}  // namespace

ReplayDriver::ReplayDriver(Replay replay, bool endsProgram)
    : m_replay(std::move(replay)), m_endsProgram(endsProgram) {}

ReplayDriver* ReplayDriver::active() {
    return g_active.get();
}

void ReplayDriver::setActive(std::unique_ptr<ReplayDriver> driver) {
    g_active = std::move(driver);
}

bool ReplayDriver::drive(double& dt) {
    if (!g_active) return true;
    if (g_active->step(dt)) return true;
    // The driver is kept in this case, so its result can still be read through active().
    if (g_active->m_endsProgram) return false;
    g_active.reset();  // the watched run is over: the player has the game back
    return true;
}

bool ReplayDriver::watchBestRun(int level) {
    std::optional<Replay> best = RunRecorder::loadBestRun(level);
    if (!best) {
        logWarning("level %d has no best run to watch", level);
        return false;
    }
    auto* scene = new GameScene();
    Director::getInstance()->replaceScene(scene, 0.0f);
    scene->onLoadLevel(level);
    // Gives up the reference from new after the last use of the pointer here.
    scene->release();
    setActive(std::make_unique<ReplayDriver>(std::move(*best), false));
    return true;
}

GameLayer* ReplayDriver::currentLayer() const {
    auto* scene = dynamic_cast<GameScene*>(Director::getInstance()->getRunningScene());
    return scene ? scene->getGameLayer() : nullptr;
}

bool ReplayDriver::step(double& dt) {
    // The default for each early return below; a recorded time replaces it when a level frame is
    // due.
    dt = kIdleDt;
    if (m_state == State::Ended) return false;
    GameLayer* layer = currentLayer();
    if (m_state == State::Waiting) {
        if (!layer || !layer->getRunRecorder()->isRecording() ||
            layer->getRunRecorder()->getLevel() != m_replay.level) {
            // While waiting, this counter measures the wait: 600 frames at 1/60 s are about ten
            // seconds.
            if (++m_framesAfterEnd <= kMostWaitingFrames) return true;
            m_end = "the level never started";
            m_state = State::Ended;
            return false;
        }
        if (!start(*layer)) return false;
    }
    // The stored pointer is compared, not followed, since that layer may be gone. A null layer
    // differs from it too, so the code below has a real one.
    if (layer != m_layer) {
        m_end = "the run was left before its end";
        m_state = State::Ended;
        return false;
    }
    RunRecorder& recorder = *layer->getRunRecorder();
    if (recorder.endedAttempts() > m_attemptsBefore) {
        finish(*layer);
        return false;
    }
    if (m_pauseFramesLeft > 0) {
        --m_pauseFramesLeft;
        return true;
    }
    // The counter is -1 with no pause, above 0 while frames are held, and 0 when the pause is
    // over. A pause of 45 sets 44 on its first frame, counts down over the next 44 and resumes on
    // the one after.
    if (m_pauseFramesLeft == 0) {
        m_pauseFramesLeft = -1;
        layer->onResumeLevel(nullptr);
    }
    applyInput(*layer, recorder.stepsSinceStart(layer->getStepsRun()));
    // A pause has just begun, so this frame takes the idle time and uses up no recorded one.
    if (m_pauseFramesLeft >= 0) return true;
    dt = recordedDt(recorder.framesRecorded());
    if (m_overrun > kMostOverrunFrames) {
        m_end = "it did not end where it claims (still running " + std::to_string(kMostOverrunFrames) +
                " frames past its end)";
        m_state = State::Ended;
        return false;
    }
    return true;
}

bool ReplayDriver::start(GameLayer& layer) {
    m_layer = &layer;
    m_state = State::Playing;
    RunRecorder& recorder = *layer.getRunRecorder();
    recorder.setDrivenByReplay(true);
    // The recorder may already have ended attempts, so the end of this run shows as a rise above
    // this count.
    m_attemptsBefore = recorder.endedAttempts();
    // setUpLife gets the difference: a replay with 5 lives on a layer with 3 passes 2.
    if (layer.getLives() != m_replay.lives) layer.setUpLife(m_replay.lives - layer.getLives());
    return true;
}

void ReplayDriver::applyInput(GameLayer& layer, long long step) {
    // Several taps can be due at once, so the loop delivers them together, ahead of a pause due at
    // the same step.
    while (m_nextTap < m_replay.taps.size() && m_replay.taps[m_nextTap] <= step) {
        layer.onTouchBegan(nullptr, nullptr);
        ++m_nextTap;
    }
    if (m_nextPause < m_replay.pauses.size() && m_replay.pauses[m_nextPause].step <= step) {
        // The frame about to run is the pause's first; a pause of no frames ends before it.
        const int held = std::clamp(m_replay.pauses[m_nextPause].heldFrames, 0, kLongestPauseFrames);
        ++m_nextPause;
        layer.onPause(nullptr);
        if (held == 0) {
            layer.onResumeLevel(nullptr);
        } else {
            m_pauseFramesLeft = held - 1;
        }
    }
}

// Frame numbers must not go down between calls, as the cursor cannot return. With runs of 2 and 3
// frames, frame 2 moves to the second run, which covers 2 to 4; frame 5 is past the end and counts
// as overrun.
double ReplayDriver::recordedDt(long long frame) {
    while (m_frameRun < m_replay.frames.size() &&
           frame >= m_frameRunStart + static_cast<long long>(m_replay.frames[m_frameRun].count)) {
        m_frameRunStart += m_replay.frames[m_frameRun].count;
        ++m_frameRun;
    }
    if (m_frameRun >= m_replay.frames.size()) {
        ++m_overrun;
        return kIdleDt;
    }
    float dt = 0.0f;
    std::memcpy(&dt, &m_replay.frames[m_frameRun].dtBits, sizeof dt);
    // Widening a float to double is exact, so the recorded value is kept bit for bit.
    return static_cast<double>(dt);
}

void ReplayDriver::finish(GameLayer& layer) {
    const Replay& played = layer.getRunRecorder()->lastRun();
    // Outcome, score, steps and taps must all agree; path, pauses and frame times are not
    // compared.
    m_endedAsClaimed = played.outcome == m_replay.outcome && played.score == m_replay.score &&
                       played.steps == m_replay.steps && played.taps == m_replay.taps;
    m_end = m_endedAsClaimed ? describe(played)
                             : "it claims " + describe(m_replay) + " but played " + describe(played);
    m_state = State::Ended;
}
