#include "ObstacleEffects.h"

#include <box2d/box2d.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "GameConstants.h"
#include "GameLayer.h"
#include "Obstacle.h"
#include "Player.h"
#include "engine/actions.h"
#include "engine/audio.h"
#include "engine/log.h"
#include "engine/settings.h"
#include "engine/sprite.h"

using engine::Vec2;

namespace {

constexpr const char* kPowerSound = "sfx_powerCollection.mp3";
constexpr const char* kPointsSound = "sfx_points.mp3";
constexpr const char* kCrashSound = "sfx_crash.mp3";
constexpr int kBonusBig = 300;
constexpr int kBonusSmall = 150;
constexpr int kToken10 = 10;
constexpr int kToken20 = 20;
// The subway slides the car picture this far sideways, over this long.
constexpr float kSubwaySlide = 100.0f;
constexpr float kSubwaySeconds = 1.0f;
constexpr float kShieldLift = 10.0f;
constexpr int kDragonPoints = 361;
constexpr float kDragonDegreesToRadians = 0.017453292f;

void playEffectIf(bool soundOn, const char* file) {
    if (soundOn) engine::AudioEngine::getInstance()->playEffect(file, false, 1.0f, 0.0f, 1.0f);
}

void powerSound(const Player& car) {
    playEffectIf(car.m_isSoundOn, kPowerSound);
}

// Adds to the score without letting it run past what an int holds.
void addScore(GameLayer& layer, long long delta) {
    const long long score = layer.getScore();
    const long long target =
        std::clamp(score + delta, static_cast<long long>(std::numeric_limits<int>::min()),
                   static_cast<long long>(std::numeric_limits<int>::max()));
    layer.setUpScore(static_cast<int>(target - score));
}

// x2, x4, x6 and x8 make the points won since the level began 2, 4, 6 or 8 times as many.
void multiply(Player& car, Obstacle& obstacle, int factor) {
    GameLayer& layer = *car.getGameLayer();
    const long long sinceStart = static_cast<long long>(layer.getScore()) -
                                 engine::SettingsStore::getInstance()->getIntegerForKey("TotalScore");
    powerSound(car);
    addScore(layer, (factor - 1) * sinceStart);
    obstacle.onBeginTouchObstacle();
}

void crash(Player& car) {
    if (car.m_isShielded || car.m_isCrashed) return;
    car.m_isCrashed = true;
    playEffectIf(car.m_isSoundOn, kCrashSound);  // at the moment of impact, before the fall
}

void collectPoints(Player& car, Obstacle& obstacle, int points) {
    playEffectIf(car.m_isSoundOn, kPointsSound);
    addScore(*car.getGameLayer(), points);
    car.emitingParticles(car.getPlayerPosition());
    obstacle.onBeginTouchObstacle();
}

void addLife(Player& car, Obstacle& obstacle) {
    powerSound(car);
    obstacle.onBeginTouchObstacle();
    car.getGameLayer()->setUpLife(1);
}

void reverseGravity(GameLayer& layer) {
    b2World* world = layer.GetWorld();
    if (world) world->SetGravity(-world->GetGravity());
}

int indexInList(const GameLayer& layer, const Obstacle& obstacle) {
    const auto list = layer.getObstacleArray();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].get() == &obstacle) return static_cast<int>(i);
    }
    return -1;
}

// The car picture slides into the entrance and out again while the body waits;
// the car's update moves the body onto the exit once setBodyActive has run.
void animateSubway(Player& car, Vec2 target) {
    engine::Sprite* picture = car.getPlayerSprite();
    if (!picture) return;
    const bool leftHalf = target.x <= GameConstants::kCentreX;
    const float side = leftHalf ? -kSubwaySlide : kSubwaySlide;
    picture->runAction(engine::MoveTo::create(kSubwaySeconds, Vec2(target.x + side, target.y)));
    picture->setPosition(Vec2(target.x - side, target.y));
    picture->runAction(engine::MoveTo::create(kSubwaySeconds, target));
    Player* carPointer = &car;
    picture->runAction(
        engine::Sequence::create(engine::DelayTime::create(kSubwaySeconds),
                                 engine::CallFunc::create([carPointer] { carPointer->setBodyActive(); })));
    picture->setFlippedX(leftHalf);
    if (engine::Sprite* shield = car.getShieldSprite()) shield->setFlippedX(leftHalf);
}

void takeSubway(Player& car, Obstacle& entrance) {
    // The animation ends with the car back on the entrance, whose sensor sees it
    // again in the step before the car's update moves it on to the exit.
    if (car.m_isTeleporting || car.m_endObstacle) return;
    // An entrance takes the car once. One without an exit (none listed, or one
    // already left behind) brings the car back onto itself, and would take it
    // again and again; after its ride the car climbs on past it.
    if (entrance.isUsed()) return;
    entrance.markUsed();
    car.m_isTeleporting = true;
    const Vec2 target = entrance.get_Position();
    car.m_teleportTarget = target;
    engine::log("index=%d", indexInList(*car.getGameLayer(), entrance));
    animateSubway(car, car.m_teleportTarget);
    // An entrance without an exit sends the car back onto itself.
    car.m_endObstacle = entrance.getdata();
    reverseGravity(*car.getGameLayer());
    entrance.onBeginTouchObstacle();
}

// The shield's timer is not restarted: a second pickup only renews the picture.
void raiseShield(Player& car) {
    car.m_isShielded = true;
    if (car.m_shieldSprite) {
        car.m_shieldSprite->removeFromParentAndCleanup(true);
        car.m_shieldSprite = nullptr;
    }
    engine::Sprite* shield = engine::Sprite::create("ASSET_OBSTACLE/ShieldEffect.png");
    const b2Body* body = car.getPlayerBody();
    if (body && body->GetPosition().x * GameConstants::kPointsPerMetre > GameConstants::kCentreX) {
        shield->setFlippedX(true);
    }
    if (const engine::Sprite* picture = car.getPlayerSprite()) {
        shield->setPosition(Vec2(picture->getPositionX(), picture->getPositionY() + kShieldLift));
    }
    car.getGameLayer()->addChild(shield);
    car.m_shieldSprite = shield;
}

void paint(Player& car, Obstacle& station, const char* carPicture, int colour) {
    powerSound(car);
    station.onBeginTouchObstacle();
    if (engine::Sprite* picture = station.getObstacleSprite()) {
        picture->setTexture("ASSET_OBSTACLE/PaintStationDisable.png");
    }
    if (engine::Sprite* picture = car.getPlayerSprite()) picture->setTexture(carPicture);
    car.emitParticlesWithPaintStation(car.getPlayerPosition(), colour);
}

// A sine wave about the centre line, 60 points to each side, from where the car is.
void planDragonFlight(Player& car) {
    const b2Body* body = car.getPlayerBody();
    const float startY = body ? body->GetPosition().y * GameConstants::kPointsPerMetre : 0.0f;
    for (int i = 0; i < kDragonPoints; ++i) {
        const float angle = static_cast<float>(10 * i) * kDragonDegreesToRadians;
        car.m_dragonPath.emplace_back(GameConstants::kCentreX - 60.0f * std::sin(angle),
                                      startY + 120.0f * angle);
    }
}

void flyDragon(Player& car, Obstacle& obstacle) {
    powerSound(car);
    car.m_isDragonFlying = true;
    obstacle.onBeginTouchObstacle();
    planDragonFlight(car);
    car.starMoving();
}

void wakeWithEye(Player& car, Obstacle& eye) {
    car.m_wakeObstacle = eye.getLinkedObstacle();
    powerSound(car);
    eye.onBeginTouchObstacle();
}

// The matrix hands the obstacles listed before it to the car, which switches
// them on in its next update (the manager drops any that go before then).
void wakeWithMatrix(Player& car, Obstacle& matrix) {
    powerSound(car);
    matrix.onBeginTouchObstacle();
    for (Obstacle* sleeper : matrix.getWakeGroup()) {
        if (std::find(car.m_wakeGroup.begin(), car.m_wakeGroup.end(), sleeper) == car.m_wakeGroup.end()) {
            car.m_wakeGroup.push_back(sleeper);
        }
    }
}

void powerUp(Player& car, Obstacle& obstacle, bool Player::*state) {
    powerSound(car);
    car.*state = true;
    obstacle.onBeginTouchObstacle();
}

void bonus(Player& car, Obstacle& obstacle, int points) {
    powerSound(car);
    obstacle.onBeginTouchObstacle();
    addScore(*car.getGameLayer(), points);
}

void powerAndBegin(Player& car, Obstacle& obstacle) {
    powerSound(car);
    obstacle.onBeginTouchObstacle();
}

}  // namespace

namespace ObstacleEffects {

void onCarTouch(Player& car, Obstacle& obstacle) {
    switch (obstacle.getObstacleType()) {
        case 17:
            return takeSubway(car, obstacle);
        case 18:
            return;
        case 19:
            return powerUp(car, obstacle, &Player::m_isSpeedingUp);
        case 20:
            return powerUp(car, obstacle, &Player::m_isSlowingDown);
        case 21:
        case 22:
        case 23:
        case 44:
        case 45:
        case 46:
            return wakeWithMatrix(car, obstacle);
        case 24:
        case 25:
        case 26:
        case 31:
        case 32:
            return collectPoints(car, obstacle, car.m_pointsPerPickup);
        case 27:
        case 28:
        case 29:
            return obstacle.onBeginTouchObstacle();
        case 30:
            return powerAndBegin(car, obstacle);
        case 33:
            return bonus(car, obstacle, kBonusBig);
        case 34:
            return bonus(car, obstacle, kBonusSmall);
        case 35:
            return multiply(car, obstacle, 2);
        case 36:
            return multiply(car, obstacle, 4);
        case 37:  // the tokens are worth what they show
            return collectPoints(car, obstacle, kToken10);
        case 38:
            return collectPoints(car, obstacle, kToken20);
        case 39:
        case 40:
        case 41:
            return;  // reserved: no level may place them
        case 42:
        case 43:
            return addLife(car, obstacle);
        case 47:
            return paint(car, obstacle, "ASSET_OBSTACLE/BlueCar.png", 1);
        case 48:
            return paint(car, obstacle, "ASSET_OBSTACLE/PurpleCar.png", 2);
        case 49:
            return wakeWithEye(car, obstacle);
        case 50:
            powerSound(car);
            car.m_isBoosting = true;
            return;  // the booster stays
        case 51:
            powerSound(car);
            raiseShield(car);
            return;  // the pickup stays
        case 52:
            return multiply(car, obstacle, 6);
        case 53:
            return multiply(car, obstacle, 8);
        case 54:
            return flyDragon(car, obstacle);
        default:
            return crash(car);  // 1 to 16, and any number outside the table
    }
}

void onCarTouchEnd(Player&, Obstacle& obstacle) {
    const int type = obstacle.getObstacleType();
    if (type == 27 || type == 28 || type == 29) obstacle.onEndTouchObstacle();
}

}  // namespace ObstacleEffects
