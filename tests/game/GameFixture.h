// What every game test needs: the headless backend, the built resources, a
// fresh settings folder, a recording host, a trace collector and a frame clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "InterfaceManager.h"
#include "engine/backend.h"
#include "engine/trace.h"
#include "headless_backend.h"

// Records every request the game makes of the host, as "Name(arg,arg)".
// Unlike the real implementations it lives in the fixture and dies with it,
// never through a pointer to the interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class RecordingInterfaceManager final : public InterfaceManager {
  public:
    std::vector<std::string> calls;

    void OnPauseAndResumeSonivex(int isResume) override { record("OnPauseAndResumeSonivex", {isResume}); }
    void ShowLeaderboard(int n) override { record("ShowLeaderboard", {n}); }
    void SubmitScore(int board, int score) override { record("SubmitScore", {board, score}); }
    void showInterstitial(int slot) override { record("showInterstitial", {slot}); }
    void showExitPopUp() override { record("showExitPopUp", {}); }
    std::size_t count(const std::string& call) const;

  private:
    void record(const char* name, std::vector<int> args);
};
#pragma GCC diagnostic pop

// One step of a shipped level's committed solution (tests/levels/LevelDataN.solution):
// `frames` frames without a touch, or a tap at `point` (its touch begins in one
// frame and ends in the next).
struct SolutionStep {
    int frames = 0;
    bool isTap = false;
    engine::Vec2 point;
};
std::vector<SolutionStep> readSolution(int level);
// The frames, counted from the level's load, at which that solution's taps begin.
std::vector<int> solutionTapFrames(int level);

class GameTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The settings a first launch leaves: sound and music on, level 1 unlocked.
    void seedFirstLaunchSettings();
    // Advances n frames of 1/60 s.
    void frames(int n);
    void seconds(double s) { frames(static_cast<int>(s * 60.0 + 0.5)); }
    void tap(engine::Vec2 point);
    void press(engine::Vec2 point);
    void drag(engine::Vec2 point);
    void release(engine::Vec2 point);
    void backKey();

    std::string runningSceneName() const;
    std::vector<std::string> effectsPlayed() const;  // asset names of played effects, in order
    std::vector<std::string> tracedScenes() const;
    std::size_t traceCount(const std::string& ev) const;

    engine::HeadlessBackend* backend = nullptr;  // owned by the director
    RecordingInterfaceManager host;
    std::string settingsDir;
    struct Record {
        std::string ev;
        engine::TraceFields fields;
    };
    std::vector<Record> trace;

  private:
    InterfaceManager* m_previousHost = nullptr;
};
