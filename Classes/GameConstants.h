// Fixed values of the playing field shared by the gameplay classes.
#pragma once

#include "engine/geometry.h"

namespace GameConstants {

// Box2D works in metres; the screen in points.
constexpr float kPointsPerMetre = 32.0f;
// Levels are laid out on a 320 x 480 grid stretched to the 768 x 1024 design area.
constexpr float kDesignWidth = 768.0f;
constexpr float kDesignHeight = 1024.0f;
constexpr float kLevelWidth = 320.0f;
constexpr float kLevelHeight = 480.0f;
// A level length in points: multiplied first and divided after, which is how
// every shipped level's positions have always come out (a ready-made factor
// such as 2.4f rounds differently).
constexpr float levelToPointsX(float levelX) {
    return levelX * kDesignWidth / kLevelWidth;
}
constexpr float levelToPointsY(float levelY) {
    return levelY * kDesignHeight / kLevelHeight;
}
constexpr float kGravity = 700.0f;    // m/s^2, sideways
constexpr float kClimbSpeed = 28.0f;  // m/s, set at every landing
constexpr float kCentreX = 384.0f;
// Objects further above the car than this are hidden and switched off.
constexpr float kHideAbove = 3200.0f / 3.0f;
// Objects this far below the car are destroyed.
constexpr float kRemoveBelow = 640.0f;
constexpr int kLastLevel = 15;
// The stored "Level" as the game uses it: a value outside 1 to kLastLevel + 1
// (all finished) reads as the nearest of the two.
constexpr int unlockedLevel(int stored) {
    return stored < 1 ? 1 : stored > kLastLevel + 1 ? kLastLevel + 1 : stored;
}
// The level point (160, 130).
inline const engine::Vec2 kDefaultStart{levelToPointsX(160.0f), levelToPointsY(130.0f)};

}  // namespace GameConstants
