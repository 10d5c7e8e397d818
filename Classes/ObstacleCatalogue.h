// What every obstacle type is: one row per type number, read by the game (the
// obstacle's picture and body, the touch rules, the links the manager makes by
// list order) and by the tools (the level checker's rules, the level map).
// A new type is one row here; a new kind of effect is one more ObstacleEffect
// and its case in ObstacleEffects.cpp (the switch there has no default, so the
// build names the missing case). docs/levels.md shows the same table for level
// makers, and a test holds the two alike.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

enum class ObstacleShape { Box, Edge };

// What touching the obstacle does; ObstacleEffects.cpp has the rule of each.
enum class ObstacleEffect {
    Hazard,          // ends the attempt unless the car is shielded
    SubwayEntrance,  // takes the car to the exit linked to it
    SubwayExit,      // nothing of its own: where an entrance comes out
    SpeedUp,
    SlowDown,
    WakeGroup,  // a colour matrix: wakes the obstacles linked to it
    Pickup,     // the car's points for a pickup
    Token,      // `amount` points
    Checkpoint,
    RhythmBar,
    Magnet,
    Bonus,       // `amount` points
    Multiplier,  // the points won in the level so far, `amount` times as many
    ExtraLife,   // `amount` lives
    Paint,       // the car in `carPicture`, a burst of colour `amount`
    WakeOne,     // a monster eye: wakes the obstacle linked to it
    Booster,
    Shield,
    Dragon,
};

// The link the obstacle manager makes, by list order, when it builds one.
enum class ObstacleLink {
    None,
    ExitOfPrevious,  // the obstacle listed just before is the entrance that comes out here
    WakesPrevious,   // wakes the obstacle listed just before
    WakesGroup,      // wakes the kWakeGroupSize obstacles listed just before
};

struct ObstacleKind {
    enum Class { kPickup = 0, kHazard = 1, kSpecial = 2 };

    int type;                    // the number level files use
    const char* name;            // as docs/levels.md names it
    const char* picture;         // the picture, or its left-hand one when rightPicture is set
    const char* rightPicture;    // the picture right of x 160 points, or null
    int obstacleClass;           // Class: a pickup is pulled by the magnet
    ObstacleShape shape;         // of the sensor
    float halfWidth;             // metres for a box, points for an edge
    float halfHeight;            // metres; 0 for an edge
    std::uint8_t opacity;        // of the picture as built
    ObstacleEffect effect;       // what a touch does
    int amount;                  // points, factor, lives or colour, as the effect reads it
    const char* sound;           // played on touch (while sound is on), or null
    bool usedUp;                 // a touch uses it up: the manager destroys it
    bool dormant;                // its body stays off when shown until something wakes it
    ObstacleLink link;           // made by list order when it is built
    const char* crossedPicture;  // its picture after a touch, or null
    const char* carPicture;      // the car's picture after a touch, or null
};

namespace ObstacleCatalogue {

// How many obstacles listed before a colour matrix it wakes.
constexpr std::size_t kWakeGroupSize = 5;
// A token right of this x (points) shows its right-hand picture.
constexpr float kTokenPictureSplitX = 160.0f;

constexpr const char* kPowerSound = "sfx_powerCollection.mp3";
constexpr const char* kPointsSound = "sfx_points.mp3";
constexpr const char* kPianoSound = "sfx_piano.mp3";  // the first note of a level's rhythm bars
constexpr const char* kCrashSound = "sfx_crash.mp3";

namespace rows {
using Shape = ObstacleShape;
using Fx = ObstacleEffect;
using Link = ObstacleLink;
constexpr int P = ObstacleKind::kPickup;
constexpr int H = ObstacleKind::kHazard;
constexpr int S = ObstacleKind::kSpecial;
constexpr const char* kPower = kPowerSound;
constexpr const char* kPoints = kPointsSound;
constexpr const char* kPiano = kPianoSound;
constexpr const char* kCrash = kCrashSound;
constexpr const char* kNone = nullptr;
constexpr Shape kBox = Shape::Box;
constexpr Shape kEdge = Shape::Edge;
constexpr const char* kCrossedCheckpoint = "ASSET_OBSTACLE/CheckPointCrossed.png";
constexpr const char* kUsedStation = "ASSET_OBSTACLE/PaintStationDisable.png";

// Types 39 to 41 are reserved: no level may place them.
// clang-format off
constexpr std::array<ObstacleKind, 51> kKinds{{
//   type name                   picture                                  right picture          class shape  half w   half h   opacity effect               amount sound  used up dormant link                   crossed picture      car picture
    {1,  "Stop sign",            "OBSTACLE/Stop.png",                     nullptr,               H, kEdge, 89.0f,   0.0f,    255, Fx::Hazard,          0, kCrash,  false, false, Link::None,           nullptr,             nullptr},
    {2,  "Scooter",              "OBSTACLE/Scooter.png",                  nullptr,               H, kBox,  0.625f,  1.5f,    255, Fx::Hazard,          0, kCrash,  false, false, Link::None,           nullptr,             nullptr},
    {3,  "Bin",                  "OBSTACLE/Bin.png",                      nullptr,               H, kBox,  0.625f,  0.625f,  255, Fx::Hazard,          0, kCrash,  false, false, Link::None,           nullptr,             nullptr},
    {4,  "Telephone booth",      "OBSTACLE/TeleBooth.png",                nullptr,               H, kBox,  1.6875f, 0.875f,  255, Fx::Hazard,          0, kCrash,  false, false, Link::None,           nullptr,             nullptr},
    {5,  "Lamp post",            "OBSTACLE/LampPost_play.png",            nullptr,               H, kEdge, 86.5f,   0.0f,    255, Fx::Hazard,          0, kCrash,  false, false, Link::None,           nullptr,             nullptr},
    {6,  "Floating board",       "OBSTACLE/FloatingBoard.png",            nullptr,               H, kEdge, 82.5f,   0.0f,    255, Fx::Hazard,          0, kCrash,  false, false, Link::None,           nullptr,             nullptr},
    {7,  "Traffic signal",       "OBSTACLE/TrafficSignal.png",            nullptr,               H, kEdge, 168.5f,  0.0f,    255, Fx::Hazard,          0, kCrash,  false, false, Link::None,           nullptr,             nullptr},
    {8,  "Zipsy cart",           "OBSTACLE/Zipsy.png",                    nullptr,               H, kBox,  0.625f,  1.5f,    255, Fx::Hazard,          0, kCrash,  false, false, Link::None,           nullptr,             nullptr},
    {9,  "Parked car",           "OBSTACLE/Car.png",                      nullptr,               H, kBox,  0.5f,    1.25f,   255, Fx::Hazard,          0, kCrash,  false, false, Link::None,           nullptr,             nullptr},
    {10, "Speed breaker",        "OBSTACLE/SpeedBreaker.png",             nullptr,               H, kBox,  0.3125f, 0.3125f, 255, Fx::Hazard,          0, kCrash,  false, false, Link::None,           nullptr,             nullptr},
    {11, "Fence",                "OBSTACLE/Fence.png",                    nullptr,               H, kBox,  0.625f,  2.8125f, 255, Fx::Hazard,          0, kCrash,  false, false, Link::None,           nullptr,             nullptr},
    {12, "Barrier",              "OBSTACLE/Barrier.png",                  nullptr,               H, kBox,  0.625f,  0.625f,  255, Fx::Hazard,          0, kCrash,  false, false, Link::None,           nullptr,             nullptr},
    {13, "Lark",                 "OBSTACLE/Lark.png",                     nullptr,               H, kBox,  0.625f,  1.5f,    255, Fx::Hazard,          0, kCrash,  false, false, Link::None,           nullptr,             nullptr},
    {14, "Dead spot",            "OBSTACLE/SpotDead.png",                 nullptr,               H, kBox,  1.25f,   1.25f,   255, Fx::Hazard,          0, kCrash,  false, false, Link::None,           nullptr,             nullptr},
    {15, "Thorns",               "OBSTACLE/Thorns.png",                   nullptr,               S, kBox,  0.25f,   1.0f,    100, Fx::Hazard,          0, kCrash,  false, true,  Link::None,           nullptr,             nullptr},
    {16, "Bridge",               "OBSTACLE/Bridge.png",                   nullptr,               H, kEdge, 324.0f,  0.0f,    255, Fx::Hazard,          0, kCrash,  false, false, Link::None,           nullptr,             nullptr},
    {17, "Subway entrance",      "OBSTACLE/Subway.png",                   nullptr,               S, kBox,  1.25f,   0.4375f, 255, Fx::SubwayEntrance,  0, kNone,   false, false, Link::None,           nullptr,             nullptr},
    {18, "Subway exit",          "OBSTACLE/Subway.png",                   nullptr,               S, kBox,  1.25f,   0.4375f, 255, Fx::SubwayExit,      0, kNone,   false, false, Link::ExitOfPrevious, nullptr,             nullptr},
    {19, "Speed-up pad",         "OBSTACLE/SpeedBooster.png",             nullptr,               S, kBox,  0.4375f, 1.5625f, 255, Fx::SpeedUp,         0, kPower,  true,  false, Link::None,           nullptr,             nullptr},
    {20, "Slow-down pad",        "OBSTACLE/SpeedReducer.png",             nullptr,               S, kBox,  0.4375f, 1.5625f, 255, Fx::SlowDown,        0, kPower,  true,  false, Link::None,           nullptr,             nullptr},
    {21, "Blue matrix",          "OBSTACLE/BlueMatrix.png",               nullptr,               S, kBox,  1.25f,   0.3125f, 255, Fx::WakeGroup,       0, kPower,  true,  false, Link::WakesGroup,     nullptr,             nullptr},
    {22, "Pink matrix",          "OBSTACLE/PinkMatrix.png",               nullptr,               S, kBox,  1.25f,   0.3125f, 255, Fx::WakeGroup,       0, kPower,  true,  false, Link::WakesGroup,     nullptr,             nullptr},
    {23, "Purple matrix",        "OBSTACLE/PurpleMatrix.png",             nullptr,               S, kBox,  1.25f,   0.3125f, 255, Fx::WakeGroup,       0, kPower,  true,  false, Link::WakesGroup,     nullptr,             nullptr},
    {24, "Blue bar",             "OBSTACLE/BlurBarDark.png",              nullptr,               S, kBox,  0.1875f, 0.1875f, 255, Fx::Pickup,          0, kPoints, true,  true,  Link::None,           nullptr,             nullptr},
    {25, "Pink bar",             "OBSTACLE/PinkBarLight.png",             nullptr,               S, kBox,  0.1875f, 0.1875f, 255, Fx::Pickup,          0, kPoints, true,  true,  Link::None,           nullptr,             nullptr},
    {26, "Purple bar",           "OBSTACLE/PurpleBarDark.png",            nullptr,               S, kBox,  0.1875f, 0.1875f, 255, Fx::Pickup,          0, kPoints, true,  true,  Link::None,           nullptr,             nullptr},
    {27, "Checkpoint",           "ASSET_OBSTACLE/CheckPointEnable.png",   nullptr,               S, kBox,  1.5625f, 0.125f,  255, Fx::Checkpoint,      0, kNone,   false, false, Link::None,           kCrossedCheckpoint,  nullptr},
    {28, "Rhythm bar 1",         "OBSTACLE/RhuthymBar1.png",              nullptr,               S, kBox,  1.0f,    0.25f,   255, Fx::RhythmBar,       0, kPiano,  false, false, Link::None,           nullptr,             nullptr},
    {29, "Rhythm bar 2",         "OBSTACLE/RhuthymBar2.png",              nullptr,               S, kBox,  1.0f,    0.25f,   255, Fx::RhythmBar,       0, kPiano,  false, false, Link::None,           nullptr,             nullptr},
    {30, "Magnet",               "OBSTACLE/Magnet.png",                   nullptr,               S, kBox,  1.875f,  0.125f,  255, Fx::Magnet,          0, kPower,  true,  false, Link::None,           nullptr,             nullptr},
    {31, "Collectable",          "OBSTACLE/Collectable1.png",             nullptr,               P, kBox,  0.1875f, 0.1875f, 255, Fx::Pickup,          0, kPoints, true,  false, Link::None,           nullptr,             nullptr},
    {32, "Collectable",          "OBSTACLE/Collectable2.png",             nullptr,               P, kBox,  0.1875f, 0.1875f, 255, Fx::Pickup,          0, kPoints, true,  false, Link::None,           nullptr,             nullptr},
    {33, "Bonus star",           "OBSTACLE/Bonus.png",                    nullptr,               S, kBox,  0.3125f, 0.3125f, 255, Fx::Bonus,         300, kPower,  true,  false, Link::None,           nullptr,             nullptr},
    {34, "Extra points",         "OBSTACLE/Extrapoints.png",              nullptr,               S, kBox,  1.875f,  0.125f,  255, Fx::Bonus,         150, kPower,  true,  false, Link::None,           nullptr,             nullptr},
    {35, "x2",                   "OBSTACLE/x2.png",                       nullptr,               S, kBox,  1.875f,  0.125f,  255, Fx::Multiplier,      2, kPower,  true,  false, Link::None,           nullptr,             nullptr},
    {36, "x4",                   "OBSTACLE/x4.png",                       nullptr,               S, kBox,  1.875f,  0.125f,  255, Fx::Multiplier,      4, kPower,  true,  false, Link::None,           nullptr,             nullptr},
    {37, "10 token",             "OBSTACLE/10.png",                       "OBSTACLE/10copy.png", P, kBox,  0.3125f, 0.3125f, 255, Fx::Token,          10, kPoints, true,  false, Link::None,           nullptr,             nullptr},
    {38, "20 token",             "OBSTACLE/20.png",                       "OBSTACLE/20copy.png", P, kBox,  0.3125f, 0.3125f, 255, Fx::Token,          20, kPoints, true,  false, Link::None,           nullptr,             nullptr},
    {42, "Heart",                "OBSTACLE/Life1.png",                    nullptr,               S, kBox,  0.3125f, 0.3125f, 255, Fx::ExtraLife,       1, kPower,  true,  false, Link::None,           nullptr,             nullptr},
    {43, "Life bar",             "OBSTACLE/Life.png",                     nullptr,               S, kBox,  1.875f,  0.125f,  255, Fx::ExtraLife,       1, kPower,  true,  false, Link::None,           nullptr,             nullptr},
    {44, "Blue star matrix",     "ASSET_OBSTACLE/StarBlurMatrix.png",     nullptr,               S, kBox,  0.9375f, 0.1875f, 255, Fx::WakeGroup,       0, kPower,  true,  false, Link::WakesGroup,     nullptr,             nullptr},
    {45, "Pink star matrix",     "ASSET_OBSTACLE/StarPinkMatrix.png",     nullptr,               S, kBox,  0.9375f, 0.1875f, 255, Fx::WakeGroup,       0, kPower,  true,  false, Link::WakesGroup,     nullptr,             nullptr},
    {46, "Purple star matrix",   "ASSET_OBSTACLE/StarPurpleMatrix.png",   nullptr,               S, kBox,  0.9375f, 0.1875f, 255, Fx::WakeGroup,       0, kPower,  true,  false, Link::WakesGroup,     nullptr,             nullptr},
    {47, "Blue paint station",   "ASSET_OBSTACLE/BluePaintStation.png",   nullptr,               S, kBox,  1.5625f, 0.125f,  255, Fx::Paint,           1, kPower,  false, false, Link::None,           kUsedStation,        "ASSET_OBSTACLE/BlueCar.png"},
    {48, "Purple paint station", "ASSET_OBSTACLE/PurplePaintStation.png", nullptr,               S, kBox,  1.5625f, 0.125f,  255, Fx::Paint,           2, kPower,  false, false, Link::None,           kUsedStation,        "ASSET_OBSTACLE/PurpleCar.png"},
    {49, "Monster eye",          "OBSTACLE/MonsterEye.png",               nullptr,               S, kBox,  0.4375f, 0.4375f, 255, Fx::WakeOne,         0, kPower,  true,  false, Link::WakesPrevious,  nullptr,             nullptr},
    {50, "Booster",              "ASSET_OBSTACLE/Booster.png",            nullptr,               S, kBox,  1.5625f, 0.125f,  255, Fx::Booster,         0, kPower,  false, false, Link::None,           nullptr,             nullptr},
    {51, "Shield",               "ASSET_OBSTACLE/Shield.png",             nullptr,               S, kBox,  1.5625f, 0.125f,  255, Fx::Shield,          0, kPower,  false, false, Link::None,           nullptr,             nullptr},
    {52, "x6",                   "ASSET_OBSTACLE/x6.png",                 nullptr,               S, kBox,  1.875f,  0.125f,  255, Fx::Multiplier,      6, kPower,  true,  false, Link::None,           nullptr,             nullptr},
    {53, "x8",                   "ASSET_OBSTACLE/x8.png",                 nullptr,               S, kBox,  1.875f,  0.125f,  255, Fx::Multiplier,      8, kPower,  true,  false, Link::None,           nullptr,             nullptr},
    {54, "Dragon power",         "ASSET_OBSTACLE/DragonPower.png",        nullptr,               S, kBox,  0.625f,  0.625f,  255, Fx::Dragon,          0, kPower,  true,  false, Link::None,           nullptr,             nullptr},
}};
// clang-format on

}  // namespace rows

constexpr const std::array<ObstacleKind, 51>& kinds() {
    return rows::kKinds;
}

// The row of a type, or null for a number no obstacle has.
constexpr const ObstacleKind* find(int type) {
    for (const ObstacleKind& kind : rows::kKinds) {
        if (kind.type == type) return &kind;
    }
    return nullptr;
}

// The picture an obstacle of this kind shows at x (points).
constexpr const char* pictureAt(const ObstacleKind& kind, float x) {
    return kind.rightPicture && x > kTokenPictureSplitX ? kind.rightPicture : kind.picture;
}

// Each type once, in rising order (so a row pasted twice shows at once).
constexpr bool typesRiseOnce() {
    for (std::size_t i = 1; i < rows::kKinds.size(); ++i) {
        if (rows::kKinds[i - 1].type >= rows::kKinds[i].type) return false;
    }
    return true;
}
static_assert(typesRiseOnce(), "the catalogue lists each type once, in rising order");

}  // namespace ObstacleCatalogue
