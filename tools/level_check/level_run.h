// One headless play of a level: the game launched straight into the level
// (AppDelegate::launchIntoLevel, as `wobbity --level N` does) on the headless
// backend, advanced one frame of 1/60 s at a time, with taps delivered as the
// desktop program's script delivers them (a touch begins in one frame and
// ends in the next). Frame 0 is the first main-loop turn after the launch.
//
// Only one run may exist at a time: the game lives in the engine's singletons.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry.h"

class AppDelegate;
class GameScene;
class GameLayer;

namespace levelcheck {

// The frame time every checked run uses, the desktop program's headless default.
inline constexpr float kFrameSeconds = 1.0f / 60.0f;
// Where a tap lands: anywhere but the pause button works.
inline const engine::Vec2 kTapPoint{384.0f, 512.0f};
// The camera keeps the car this far above the screen's bottom (GameLayer::onUpdate), and the score
// and level plates of the HUD cover the screen from this height up across both lanes: a player
// sees the track up to the car's height plus the difference.
inline constexpr float kCameraBelowCar = 300.0f;
inline constexpr float kHudPlatesBottom = 960.0f;
inline constexpr float kSeenAboveCar = kHudPlatesBottom - kCameraBelowCar;

// Where the game finds its files, and where a run keeps its settings.
struct RunSetup {
    std::vector<std::string> searchPaths;  // first searched first
    std::string settingsDir;               // an existing folder of the caller's
};

// What the rest of a run depends on, to tell when two runs have come together again.
struct RunSignature {
    float x = 0.0f, y = 0.0f;    // car, points
    float vx = 0.0f, vy = 0.0f;  // m/s
    float gravityX = 0.0f;
    std::size_t obstacles = 0;
    unsigned flags = 0;  // the car's timed states
    bool matches(const RunSignature& other) const;
};

// How a run stands after a frame.
enum class Standing { Playing, Finished, Lost };

class LevelRun {
  public:
    LevelRun(const RunSetup& setup, int level);
    ~LevelRun();
    LevelRun(const LevelRun&) = delete;
    LevelRun& operator=(const LevelRun&) = delete;

    // Runs one frame; a tap begins in it when asked (and ends in the next).
    void step(bool tap);
    int frame() const { return m_frame; }
    Standing standing() const;
    int score() const;
    // The car's position in level points; the last one seen once the car is gone.
    engine::Vec2 carPosition() const { return m_lastCar; }
    GameLayer* layer() const;
    RunSignature signature() const;
    // Once lost: the height (level points) of what the car was lost to, the lower edge of the
    // hazard it hit or, when it left the track, where it last was between the walls' faces.
    float threatY() const { return m_threatY; }
    // The first frame whose picture showed height y below the HUD plates (frame() when none yet did).
    int firstFrameShowing(float y) const;

  private:
    std::unique_ptr<AppDelegate> m_app;
    GameScene* m_scene = nullptr;  // owned by the director
    int m_frame = 0;
    bool m_tapEndsNext = false;
    bool m_finished = false;
    engine::Vec2 m_lastCar;
    float m_lastOnTrackY = 0.0f;
    float m_threatY = 0.0f;
    bool m_lost = false;
    std::vector<float> m_carHeights;  // the car's height after each frame, for what the camera showed
};

}  // namespace levelcheck
