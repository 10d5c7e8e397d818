// Plays a replay: before each frame it does what the player did before that
// frame (taps, pauses and resumes, at the steps they came) and gives the frame
// the time the recorded frame had, so the level runs exactly as it ran. The
// frame loop asks drive() before every frame; with no replay active it
// changes nothing. When the run ends, its result is compared with what the
// replay claims: a run that does not end as claimed is told apart.
#pragma once

#include <memory>
#include <string>

#include "Replay.h"

class GameLayer;

class ReplayDriver {
  public:
    enum class State { Waiting, Playing, Ended };

    // endsProgram: the run is the program's whole job (--replay); otherwise
    // (watching from the game) the driver steps aside when the run ends.
    ReplayDriver(Replay replay, bool endsProgram);

    // Called before each frame: sets dt while a replay plays. False when a
    // replay that ends the program is over.
    static bool drive(double& dt);
    static ReplayDriver* active();
    static void setActive(std::unique_ptr<ReplayDriver> driver);

    // Watching from the game: the level's best run in a new game scene. False
    // (with a warning) when there is no best run that plays.
    static bool watchBestRun(int level);

    State getState() const { return m_state; }
    // After the end: whether the run ended as the replay says, and how it ended.
    bool endedAsClaimed() const { return m_endedAsClaimed; }
    const std::string& describeEnd() const { return m_end; }
    const Replay& getReplay() const { return m_replay; }

  private:
    bool step(double& dt);
    GameLayer* currentLayer() const;
    bool start(GameLayer& layer);
    void finish(GameLayer& layer);
    void applyInput(GameLayer& layer, long long step);
    double recordedDt(long long frame);

    Replay m_replay;
    bool m_endsProgram;
    State m_state = State::Waiting;
    GameLayer* m_layer = nullptr;  // the layer being driven; checked against the running scene each frame
    int m_attemptsBefore = 0;
    std::size_t m_nextTap = 0;
    std::size_t m_nextPause = 0;
    int m_pauseFramesLeft = -1;  // while paused by the replay
    std::size_t m_frameRun = 0;  // the cursor into the recorded frame times
    long long m_frameRunStart = 0;
    long long m_overrun = 0;  // frames run past the recorded ones
    int m_framesAfterEnd = 0;
    bool m_endedAsClaimed = false;
    std::string m_end;
};
