#include "ObstacleEffects.h"

#include <box2d/box2d.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "GameConstants.h"
#include "GameLayer.h"
#include "Obstacle.h"
#include "Player.h"
#include "SettingKeys.h"
#include "engine/actions.h"
#include "engine/audio.h"
#include "engine/log.h"
#include "engine/settings.h"
#include "engine/sprite.h"

using engine::Vec2;

namespace {

// The subway slides the car picture this far sideways, over this long.
constexpr float kSubwaySlide = 100.0f;
constexpr float kSubwaySeconds = 1.0f;
constexpr float kShieldLift = 10.0f;
constexpr int kDragonPoints = 361;
constexpr float kDragonDegreesToRadians = 0.017453292f;

void playEffectIf(bool soundOn, const char* file) {
    if (soundOn && file) engine::AudioEngine::getInstance()->playEffect(file, false, 1.0f, 0.0f, 1.0f);
}

// The sound of the obstacle's row, as the car hears it.
void touchSound(const Player& car, const Obstacle& obstacle) {
    if (const ObstacleKind* kind = obstacle.getKind()) playEffectIf(car.m_isSoundOn, kind->sound);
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
    const long long sinceStart =
        static_cast<long long>(layer.getScore()) -
        engine::SettingsStore::getInstance()->getIntegerForKey(SettingKeys::kTotalScore);
    touchSound(car, obstacle);
    addScore(layer, (factor - 1) * sinceStart);
    obstacle.onBeginTouchObstacle();
}

// The hazard's sound plays at the moment of impact, before the fall.
void crash(Player& car, const char* sound) {
    if (car.m_isShielded || car.m_isCrashed) return;
    car.m_isCrashed = true;
    playEffectIf(car.m_isSoundOn, sound);
}

void collectPoints(Player& car, Obstacle& obstacle, int points) {
    touchSound(car, obstacle);
    addScore(*car.getGameLayer(), points);
    car.emitingParticles(car.getPlayerPosition());
    obstacle.onBeginTouchObstacle();
}

void addLife(Player& car, Obstacle& obstacle, int lives) {
    touchSound(car, obstacle);
    obstacle.onBeginTouchObstacle();
    car.getGameLayer()->setUpLife(lives);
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

void paint(Player& car, Obstacle& station) {
    const ObstacleKind& kind = *station.getKind();
    touchSound(car, station);
    station.onBeginTouchObstacle();
    if (engine::Sprite* picture = station.getObstacleSprite(); picture && kind.crossedPicture) {
        picture->setTexture(kind.crossedPicture);
    }
    if (engine::Sprite* picture = car.getPlayerSprite(); picture && kind.carPicture) {
        picture->setTexture(kind.carPicture);
    }
    car.emitParticlesWithPaintStation(car.getPlayerPosition(), kind.amount);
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
    touchSound(car, obstacle);
    car.m_isDragonFlying = true;
    obstacle.onBeginTouchObstacle();
    planDragonFlight(car);
    car.starMoving();
}

void wakeWithEye(Player& car, Obstacle& eye) {
    car.m_wakeObstacle = eye.getLinkedObstacle();
    touchSound(car, eye);
    eye.onBeginTouchObstacle();
}

// The matrix hands the obstacles listed before it to the car, which switches
// them on in its next update (any that go before then are not there to wake).
void wakeWithMatrix(Player& car, Obstacle& matrix) {
    touchSound(car, matrix);
    matrix.onBeginTouchObstacle();
    for (Obstacle* sleeper : matrix.getWakeGroup()) car.m_wakeGroup.add(sleeper);
}

void powerUp(Player& car, Obstacle& obstacle, bool Player::*state) {
    touchSound(car, obstacle);
    car.*state = true;
    obstacle.onBeginTouchObstacle();
}

void bonus(Player& car, Obstacle& obstacle, int points) {
    touchSound(car, obstacle);
    obstacle.onBeginTouchObstacle();
    addScore(*car.getGameLayer(), points);
}

void soundAndBegin(Player& car, Obstacle& obstacle) {
    touchSound(car, obstacle);
    obstacle.onBeginTouchObstacle();
}

}  // namespace

namespace ObstacleEffects {

// One case for each effect and no default: a new effect without its rule does not build.
void onCarTouch(Player& car, Obstacle& obstacle) {
    const ObstacleKind* kind = obstacle.getKind();
    // A number outside the catalogue counts as a hazard.
    if (!kind) return crash(car, ObstacleCatalogue::kCrashSound);
    switch (kind->effect) {
        case ObstacleEffect::Hazard:
            return crash(car, kind->sound);
        case ObstacleEffect::SubwayEntrance:
            return takeSubway(car, obstacle);
        case ObstacleEffect::SubwayExit:
            return;
        case ObstacleEffect::SpeedUp:
            return powerUp(car, obstacle, &Player::m_isSpeedingUp);
        case ObstacleEffect::SlowDown:
            return powerUp(car, obstacle, &Player::m_isSlowingDown);
        case ObstacleEffect::WakeGroup:
            return wakeWithMatrix(car, obstacle);
        case ObstacleEffect::Pickup:
            return collectPoints(car, obstacle, car.m_pointsPerPickup);
        case ObstacleEffect::Token:  // worth what it shows
            return collectPoints(car, obstacle, kind->amount);
        case ObstacleEffect::Checkpoint:
        case ObstacleEffect::RhythmBar:
            return obstacle.onBeginTouchObstacle();
        case ObstacleEffect::Magnet:
            return soundAndBegin(car, obstacle);
        case ObstacleEffect::Bonus:
            return bonus(car, obstacle, kind->amount);
        case ObstacleEffect::Multiplier:
            return multiply(car, obstacle, kind->amount);
        case ObstacleEffect::ExtraLife:
            return addLife(car, obstacle, kind->amount);
        case ObstacleEffect::Paint:
            return paint(car, obstacle);
        case ObstacleEffect::WakeOne:
            return wakeWithEye(car, obstacle);
        case ObstacleEffect::Booster:
            touchSound(car, obstacle);
            car.m_isBoosting = true;
            return;  // the booster stays
        case ObstacleEffect::Shield:
            touchSound(car, obstacle);
            raiseShield(car);
            return;  // the pickup stays
        case ObstacleEffect::Dragon:
            return flyDragon(car, obstacle);
    }
}

void onCarTouchEnd(Player&, Obstacle& obstacle) {
    const ObstacleKind* kind = obstacle.getKind();
    if (kind && (kind->effect == ObstacleEffect::Checkpoint || kind->effect == ObstacleEffect::RhythmBar))
        obstacle.onEndTouchObstacle();
}

}  // namespace ObstacleEffects
