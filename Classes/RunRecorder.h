// Records every attempt at a level as a replay, keeps the best run of each
// level, and shows that best run's ghost during the next attempts.
//
// The game layer calls it at the few moments that make a run: the attempt
// begins (a level load), each update's frame time, each step of the world,
// a tap, a pause and its resume, the attempt's end. During play it only
// appends to vectors whose room is kept from one attempt to the next, and it
// never touches a file: the level file's hash is taken when the attempt
// begins, and the replay is saved when it ends ("replays/levelN.last" always,
// "replays/levelN.best" when the run beats the one kept there), durably, under
// a lock on the folder. The save runs off the game's thread (it formats a few
// thousand lines and syncs the disk, milliseconds the frame that ends a level
// cannot spare); loadBestRun waits for the saves handed in before it, and
// the program's end for every one (finishSaves). Only attempts from the bottom
// of the level (no checkpoint, gravity to the left) are saved: those are the
// runs a replay can start again. A new best is handed to the installed
// verifier, on the game's thread, which plays it again and only then lets its
// score onto the leaderboard.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Replay.h"
#include "engine/geometry.h"

class GameLayer;
class GhostCar;

// Proves a best run before its score counts: the desktop plays the replay
// again in a worker process. None is installed in tests and tools.
class ReplayVerifier {
  public:
    virtual ~ReplayVerifier() = default;
    // A new best run was saved at path; claimed is what it says of itself.
    virtual void verifyBestRun(const std::string& path, const Replay& claimed) = 0;
    // The verifier in use (not owned), or null.
    static ReplayVerifier* installed();
    static void install(ReplayVerifier* verifier);
};

class RunRecorder {
  public:
    explicit RunRecorder(GameLayer& layer);
    ~RunRecorder();
    RunRecorder(const RunRecorder&) = delete;
    RunRecorder& operator=(const RunRecorder&) = delete;

    void beginAttempt(int level, long long stepsRun, bool fromBottom, int lives, int score);
    void onFrame(float dt);
    void afterStep(long long stepsRun);
    void onTap(long long stepsRun);
    void onPause(long long stepsRun);
    void onResume();
    void endAttempt(RunOutcome outcome, int score, long long stepsRun);

    bool isRecording() const { return m_recording; }
    int getLevel() const { return m_run.level; }
    long long stepsSinceStart(long long stepsRun) const { return stepsRun - m_firstStep; }
    long long framesRecorded() const { return m_framesRecorded; }
    // The attempts ended in this layer, and the latest of them.
    int endedAttempts() const { return m_endedAttempts; }
    const Replay& lastRun() const { return m_run; }

    // A run played from a replay: nothing is saved and no ghost is shown.
    void setDrivenByReplay(bool driven);
    bool isDrivenByReplay() const { return m_drivenByReplay; }
    // The ghost setting changed (the pause pop-up's switch).
    void showGhost(bool shown);
    GhostCar* getGhost() const { return m_ghost.get(); }

    // The best run kept for the level in the settings folder, if it reads whole
    // and was made on the level file as it is now.
    static std::optional<Replay> loadBestRun(int level);
    // Whether the level has a best run to watch, without reading it when a
    // finished run of it is being saved (the complete pop-up asks in the
    // frame that ends the level).
    static bool hasBestRun(int level);
    // Waits for every save handed in and gives their warnings and new best
    // runs to the log and the verifier: before the program ends, and before
    // a test reads the files.
    static void finishSaves();
    // Replays save nothing while this is off (a replay played from the command line).
    static void setSavingEnabled(bool enabled);

  private:
    void startGhost();
    void save(const Replay& run) const;

    GameLayer& m_layer;
    std::unique_ptr<GhostCar> m_ghost;
    Replay m_run;  // the attempt being recorded, or the last one once it has ended
    long long m_firstStep = 0;
    long long m_framesRecorded = 0;
    long long m_pausedAtFrame = -1;
    bool m_recording = false;
    bool m_fromBottom = false;
    bool m_drivenByReplay = false;
    int m_endedAttempts = 0;
    int m_hashedLevel = 0;  // the level whose file's hash is known
    std::optional<std::uint64_t> m_levelHash;
};
