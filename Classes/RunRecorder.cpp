#include "RunRecorder.h"

#include <sys/stat.h>

#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "GameLayer.h"
#include "GhostCar.h"
#include "Player.h"
#include "engine/background_work.h"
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

// Finished runs handed to the background and not yet compared with the best, by level.
std::mutex g_savingMutex;
std::map<int, int> g_savingFinished;

void countFinishedSave(int level, int change) {
    const std::lock_guard<std::mutex> lock(g_savingMutex);
    if ((g_savingFinished[level] += change) <= 0) g_savingFinished.erase(level);
}

// The best run kept at path, if it reads whole and was made on the level file
// with the given hash; otherwise why not, for the log. Touches nothing but the file.
std::optional<Replay> readBestRun(const std::string& path, int level, std::optional<std::uint64_t> levelHash,
                                  std::string& warning) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    const std::string prefix = "the best run of level " + std::to_string(level) + " is not used: ";
    std::string error;
    const std::optional<std::string> bytes = FileUtils::readFile(path, Replay::kMostFileBytes, error);
    if (!bytes) {
        warning = prefix + path + ": cannot be read (" + error + ")";
        return std::nullopt;
    }
    Replay best;
    if (!readReplay(*bytes, best, error)) {
        warning = prefix + path + ": " + error;
        return std::nullopt;
    }
    if (best.level != level || best.outcome != RunOutcome::Complete) {
        warning = prefix + path + " holds a run of level " + std::to_string(best.level);
        return std::nullopt;
    }
    if (!matchesLevelHash(best, levelHash, error)) {
        warning = prefix + error;
        return std::nullopt;
    }
    return best;
}

// What a save needs, taken on the game's thread when the attempt ends.
struct SaveJob {
    Replay run;
    std::string lastPath;
    std::string bestPath;
    std::string folder;
    std::optional<std::uint64_t> levelHash;  // of the level file the attempt was played on
};

// Off the game's thread: writes the run and, when it beats the kept best, the
// best; hands the warnings and a new best back to the game's thread.
void saveRun(SaveJob job) {
    std::vector<std::string> warnings;
    bool newBest = false;
    const std::string text = writeReplay(job.run);
    const int level = job.run.level;
    std::string reason;
    if (!writeFileDurably(job.lastPath, text, reason))
        warnings.push_back("cannot keep the run of level " + std::to_string(level) + ": " + reason);
    if (job.run.outcome == RunOutcome::Complete) {
        // Two games on one folder: the comparison and the write are one step.
        const FileLock lock(job.folder + "/replays.lock");
        if (!lock.isHeld()) {
            warnings.push_back("cannot keep the best run of level " + std::to_string(level) +
                               ": another game holds " + job.folder + "/replays.lock");
        } else {
            std::string warning;
            const std::optional<Replay> standing = readBestRun(job.bestPath, level, job.levelHash, warning);
            if (!warning.empty()) warnings.push_back(warning);
            if (!standing || isBetterRun(job.run, *standing)) {
                newBest = writeFileDurably(job.bestPath, text, reason);
                if (!newBest)
                    warnings.push_back("cannot keep the best run of level " + std::to_string(level) + ": " +
                                       reason);
            }
        }
        countFinishedSave(level, -1);
    }
    Director::getInstance()->postToMainThread(
        [warnings = std::move(warnings), newBest, path = std::move(job.bestPath), run = std::move(job.run)] {
            for (const std::string& warning : warnings) logWarning("%s", warning.c_str());
            if (!newBest) return;
            if (ReplayVerifier* verifier = ReplayVerifier::installed()) verifier->verifyBestRun(path, run);
        });
}
}  // namespace

ReplayVerifier* ReplayVerifier::installed() {
    return g_verifier;
}

void ReplayVerifier::install(ReplayVerifier* verifier) {
    g_verifier = verifier;
}

RunRecorder::RunRecorder(GameLayer& layer) : m_layer(layer) {}

RunRecorder::~RunRecorder() {
    // Its saves' answers reach the game's thread while the game that made them is still there.
    BackgroundWork::shared().waitUntilIdle();
}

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
    SaveJob job{run, lastReplayPath(run.level), bestReplayPath(run.level), replayFolder(), m_levelHash};
    if (run.outcome == RunOutcome::Complete) countFinishedSave(run.level, 1);
    BackgroundWork::shared().run([job = std::move(job)]() mutable { saveRun(std::move(job)); });
}

std::optional<Replay> RunRecorder::loadBestRun(int level) {
    BackgroundWork::shared().waitUntilIdle();  // a save handed in before may be the best
    std::string warning;
    std::optional<Replay> best = readBestRun(bestReplayPath(level), level, levelFileHash(level), warning);
    if (!warning.empty()) logWarning("%s", warning.c_str());
    return best;
}

bool RunRecorder::hasBestRun(int level) {
    {
        const std::lock_guard<std::mutex> lock(g_savingMutex);
        // Being saved: it is the best now, or one at least as good is kept.
        if (g_savingFinished.count(level) != 0) return true;
    }
    return loadBestRun(level).has_value();
}

void RunRecorder::finishSaves() {
    BackgroundWork::shared().waitUntilIdle();
    Director::getInstance()->runPostedTasks();
}
