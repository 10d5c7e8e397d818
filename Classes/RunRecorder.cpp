#include "RunRecorder.h"

#include <cstring>

#include "GameLayer.h"
#include "GhostCar.h"
#include "Player.h"
#include "engine/director.h"
#include "engine/durable_file.h"
#include "engine/files.h"
#include "engine/log.h"
#include "engine/sprite.h"

using namespace engine;

namespace {
ReplayVerifier* g_verifier = nullptr;
bool g_savingEnabled = true;
// Room for two minutes of steps, kept from one attempt to the next.
constexpr std::size_t kPathRoom = std::size_t{2} * 60 * 60;

std::uint32_t bitsOf(float dt) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &dt, sizeof bits);
    return bits;
}
}  // namespace

ReplayVerifier* ReplayVerifier::installed() {
    return g_verifier;
}

void ReplayVerifier::install(ReplayVerifier* verifier) {
    g_verifier = verifier;
}

RunRecorder::RunRecorder(GameLayer& layer) : m_layer(layer) {}

RunRecorder::~RunRecorder() = default;

void RunRecorder::setSavingEnabled(bool enabled) {
    g_savingEnabled = enabled;
}

void RunRecorder::beginAttempt(int level, long long stepsRun, bool fromBottom, int lives, int score) {
    if (level != m_hashedLevel) {
        m_hashedLevel = level;
        m_levelHash = levelFileHash(level);
    }
    const std::size_t room = std::max(m_run.path.capacity(), kPathRoom);
    m_run.frames.clear();
    m_run.taps.clear();
    m_run.pauses.clear();
    m_run.path.clear();
    m_run.path.reserve(room);
    m_run.level = level;
    m_run.levelHash = m_levelHash.value_or(0);
    m_run.lives = lives;
    m_run.score = 0;
    m_run.steps = 0;
    m_run.outcome = RunOutcome::Failed;
    m_firstStep = stepsRun;
    m_framesRecorded = 0;
    m_pausedAtFrame = -1;
    // A run carried in with points from another level could not be started again.
    m_fromBottom = fromBottom && score == 0;
    m_recording = true;
    const Player* player = m_layer.getPlayer();
    m_run.path.push_back(player->getPlayerSprite() ? player->getPlayerSprite()->getPosition()
                                                   : player->getPlayerPosition());
    startGhost();
}

void RunRecorder::startGhost() {
    if (m_drivenByReplay || !m_fromBottom || !isGhostWanted()) {
        if (m_ghost) m_ghost->setRun({}, {});
        return;
    }
    std::optional<Replay> best = loadBestRun(m_run.level);
    if (!best) {
        if (m_ghost) m_ghost->setRun({}, {});
        return;
    }
    if (!m_ghost) m_ghost = std::make_unique<GhostCar>(m_layer);
    m_ghost->setRun(std::move(best->path), std::move(best->taps));
}

void RunRecorder::showGhost(bool shown) {
    if (shown && !m_ghost && m_recording) {
        startGhost();
        if (m_ghost) m_ghost->showStep(stepsSinceStart(m_layer.getStepsRun()));
        return;
    }
    if (m_ghost) m_ghost->setShown(shown);
}

void RunRecorder::setDrivenByReplay(bool driven) {
    m_drivenByReplay = driven;
    if (driven && m_ghost) m_ghost->setRun({}, {});
}

void RunRecorder::onFrame(float dt) {
    if (!m_recording) return;
    ++m_framesRecorded;
    const std::uint32_t bits = bitsOf(dt);
    if (!m_run.frames.empty() && m_run.frames.back().dtBits == bits) {
        ++m_run.frames.back().count;
        return;
    }
    m_run.frames.push_back({bits, 1});
}

void RunRecorder::afterStep(long long stepsRun) {
    if (!m_recording) return;
    const long long step = stepsSinceStart(stepsRun);
    const Player* player = m_layer.getPlayer();
    // The car as it is drawn: the picture leaves the body during a slide or a dragon's flight.
    if (player->getPlayerBody() && static_cast<long long>(m_run.path.size()) == step)
        m_run.path.push_back(player->getPlayerSprite() ? player->getPlayerSprite()->getPosition()
                                                       : player->getPlayerPosition());
    if (m_ghost) m_ghost->showStep(step);
}

void RunRecorder::onTap(long long stepsRun) {
    if (m_recording && m_run.taps.size() < Replay::kMostTaps) m_run.taps.push_back(stepsSinceStart(stepsRun));
}

void RunRecorder::onPause(long long stepsRun) {
    if (!m_recording || m_run.pauses.size() >= Replay::kMostPauses) return;
    m_run.pauses.push_back({stepsSinceStart(stepsRun), 0});
    m_pausedAtFrame = static_cast<long long>(Director::getInstance()->getTotalFrames());
}

void RunRecorder::onResume() {
    if (!m_recording || m_pausedAtFrame < 0 || m_run.pauses.empty()) return;
    const long long held =
        static_cast<long long>(Director::getInstance()->getTotalFrames()) - m_pausedAtFrame;
    m_run.pauses.back().heldFrames = static_cast<int>(std::min<long long>(held, Replay::kMostHeldFrames));
    m_pausedAtFrame = -1;
}

void RunRecorder::endAttempt(RunOutcome outcome, int score, long long stepsRun) {
    if (!m_recording) return;
    m_recording = false;
    m_run.outcome = outcome;
    m_run.score = score;
    m_run.steps = stepsSinceStart(stepsRun);
    ++m_endedAttempts;
    if (m_ghost) m_ghost->setShown(false);
    // Too long for a replay to hold: the run stands, it is just not kept.
    if (m_run.steps > Replay::kMostSteps || m_run.frameCount() > Replay::kMostFrames) return;
    if (g_savingEnabled && !m_drivenByReplay && m_fromBottom && m_levelHash) save(m_run);
    if (m_ghost && isGhostWanted()) m_ghost->setShown(true);
}

void RunRecorder::save(const Replay& run) const {
    const std::string text = writeReplay(run);
    std::string reason;
    if (!writeFileDurably(lastReplayPath(run.level), text, reason))
        logWarning("cannot keep the run of level %d: %s", run.level, reason.c_str());
    if (run.outcome != RunOutcome::Complete) return;
    // Two games on one folder: the comparison and the write are one step.
    const FileLock lock(replayFolder() + "/replays.lock");
    if (!lock.isHeld()) {
        logWarning("cannot keep the best run of level %d: another game holds %s/replays.lock", run.level,
                   replayFolder().c_str());
        return;
    }
    const std::optional<Replay> standing = loadBestRun(run.level);
    if (standing && !isBetterRun(run, *standing)) return;
    const std::string path = bestReplayPath(run.level);
    if (!writeFileDurably(path, text, reason)) {
        logWarning("cannot keep the best run of level %d: %s", run.level, reason.c_str());
        return;
    }
    if (ReplayVerifier* verifier = ReplayVerifier::installed()) verifier->verifyBestRun(path, run);
}

std::optional<Replay> RunRecorder::loadBestRun(int level) {
    const std::string path = bestReplayPath(level);
    if (!FileUtils::getInstance()->isFileExist(path)) return std::nullopt;
    Replay best;
    std::string error;
    if (!loadReplayFile(path, best, error)) {
        logWarning("the best run of level %d is not used: %s", level, error.c_str());
        return std::nullopt;
    }
    if (best.level != level || best.outcome != RunOutcome::Complete) {
        logWarning("the best run of level %d is not used: %s holds a run of level %d", level, path.c_str(),
                   best.level);
        return std::nullopt;
    }
    if (!matchesLevelFile(best, error)) {
        logWarning("the best run of level %d is not used: %s", level, error.c_str());
        return std::nullopt;
    }
    return best;
}
