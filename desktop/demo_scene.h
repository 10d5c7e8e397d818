// The demo scene: what the program shows until the game's own launch runs.
//
// A sky-coloured background with the game's name, a ground strip along the
// bottom, and a car that drives from side to side for ever (a sequence of
// moves that runs itself again at its end). The car is the built resources' "GAMEPLAY/DefaultCar.png"
// where that exists, and a flat square otherwise. Its colours and places are
// constants here so the end-to-end tests can look for them in a screenshot.
#pragma once

#include "engine/geometry.h"
#include "engine/scene.h"

namespace desktop {

inline constexpr engine::Color4B kDemoSkyColor{70, 140, 210, 255};
inline constexpr engine::Color4B kDemoGroundColor{60, 150, 70, 255};
inline constexpr engine::Color4B kDemoCarColor{230, 190, 40, 255};
inline constexpr float kDemoGroundHeight = 160.0f;
// The car's box (design points, centred on its position) and its two turning points.
inline constexpr float kDemoCarSize = 128.0f;
inline constexpr engine::Vec2 kDemoCarLeft{192.0f, 512.0f};
inline constexpr engine::Vec2 kDemoCarRight{576.0f, 512.0f};
inline constexpr float kDemoDriveSeconds = 1.5f;
inline constexpr const char* kDemoCarPicture = "GAMEPLAY/DefaultCar.png";
inline constexpr engine::Vec2 kDemoTitlePosition{384.0f, 880.0f};
inline constexpr float kDemoTitleSize = 96.0f;

class DemoScene : public engine::Scene {
  public:
    static DemoScene* create();
    const char* getClassName() const override { return "DemoScene"; }

  private:
    DemoScene() = default;
    void build();
    engine::Node* makeCar() const;
    void driveBackAndForth();

    engine::Node* m_car = nullptr;  // a child: the scene owns it
};

}  // namespace desktop
