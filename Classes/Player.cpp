#include "Player.h"

#include <cmath>
#include <cstdio>

#include "GameConstants.h"
#include "GameLayer.h"
#include "LevelEnd.h"
#include "Obstacle.h"
#include "ObstacleEffects.h"
#include "ObstacleManager.h"
#include "SettingKeys.h"
#include "engine/actions.h"
#include "engine/audio.h"
#include "engine/particles.h"
#include "engine/settings.h"
#include "engine/sprite.h"

using namespace engine;
using GameConstants::kPointsPerMetre;

namespace {
constexpr const char* kDefaultCar = "GAMEPLAY/DefaultCar.png";
constexpr float kRadiansToDegrees = 57.29578f;
constexpr float kBoostSeconds = 3.0f;
constexpr float kShieldSeconds = 3.0f;
constexpr float kSpeedUpSeconds = 1.0f;
constexpr float kSlowDownSeconds = 0.35f;
constexpr float kFinishDistance = 106.66666f;
constexpr float kDragonSpeed = 1800.0f;  // points per second
// A car that has not climbed for this long while the level runs is lost.
constexpr float kStallSeconds = 5.0f;

void say(const char* line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
}
}  // namespace

Player::Player(GameLayer* gameLayer)
    : m_isSoundOn(SettingsStore::getInstance()->getBoolForKey(SettingKeys::kSound)),
      m_gameLayer(gameLayer),
      m_world(gameLayer->GetWorld()) {}

Player::~Player() {
    m_gameLayer->stopAllActions();
    removeParticles();
    if (m_playerSprite) m_gameLayer->removeChild(m_playerSprite, true);
    m_playerSprite = nullptr;
    if (m_shieldSprite) m_gameLayer->removeChild(m_shieldSprite, true);
    m_shieldSprite = nullptr;
    if (m_playerBody) m_world->DestroyBody(m_playerBody);
    m_playerBody = nullptr;
}

void Player::createPlayerBody(Vec2 position) {
    m_playerSprite = Sprite::create(kDefaultCar);
    m_playerSprite->setPosition(position);
    m_gameLayer->addChild(m_playerSprite, 1);

    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(position.x / kPointsPerMetre, position.y / kPointsPerMetre);
    def.fixedRotation = true;
    def.userData.pointer = m_bodyOwner.userData();
    m_playerBody = m_world->CreateBody(&def);
    b2CircleShape circle;
    circle.m_radius = 1.0f;
    b2FixtureDef fixture;
    fixture.shape = &circle;
    // A car of 1 kg: this Box2D leaves a dynamic body of density 0 without mass,
    // which would never fall, so the density is the one that gives 1 kg.
    fixture.density = 1.0f / b2_pi;
    fixture.friction = 0.2f;
    fixture.restitution = 0.0f;
    fixture.userData.pointer = m_bodyOwner.userData();
    m_playerBody->CreateFixture(&fixture);
    m_isCrashFalling = false;
    restartStallClock();
}

Vec2 Player::getPlayerPosition() const {
    if (!m_playerBody) return {};
    const b2Vec2 p = m_playerBody->GetPosition();
    return {p.x * kPointsPerMetre, p.y * kPointsPerMetre};
}

void Player::OnTouchObstale(Obstacle* obstacle) {
    if (obstacle) ObstacleEffects::onCarTouch(*this, *obstacle);
}

void Player::onTouchEndObstacle(Obstacle* obstacle) {
    if (obstacle) ObstacleEffects::onCarTouchEnd(*this, *obstacle);
}

void Player::updatePlayer(float dt) {
    if (!m_playerBody) return;
    syncPicture();
    land();
    if (m_isBoosting) runBooster(dt);
    if (m_isTeleporting) {
        runTeleport();
        return;
    }
    if (Obstacle* exit = m_endObstacle.get()) finishTeleport(*exit);
    if (Obstacle* sleeper = m_wakeObstacle.get()) wake(*sleeper);
    if (hasFailed() || hasStalled(dt)) {
        levelFailed();
        return;
    }
    if (startCrashFall()) return;
    if (m_isShielded) runShield(dt);
    if (m_isDragonFlying) followDragon(dt);
    if (m_isCrashFalling) {
        // The fall is final: a speed change running out meanwhile neither opens
        // the taps nor sets the climb again, and the fall never finishes the level.
        m_isSpeedingUp = m_isSlowingDown = false;
        m_speedChangeTimer = 0.0f;
        if (!m_wakeGroup.empty()) wakeGroup();
        return;
    }
    if (m_isSpeedingUp) runSpeedUp(dt);
    if (m_isSlowingDown) runSlowDown(dt);
    if (!m_wakeGroup.empty()) wakeGroup();
    checkFinish();
}

void Player::syncPicture() {
    if (!m_playerSprite || m_isDragonFlying || m_isTeleporting) return;
    const float rotation = -m_playerBody->GetAngle() * kRadiansToDegrees;
    m_playerSprite->setPosition(getPlayerPosition());
    m_playerSprite->setRotation(rotation);
    if (m_shieldSprite) {
        m_shieldSprite->setPosition(m_playerSprite->getPosition() + Vec2(0.0f, 10.0f));
        m_shieldSprite->setRotation(rotation);
    }
}

// Once per wall contact: the climb starts again straight up.
void Player::land() {
    if (!m_isTouchingWall) return;
    m_isTouchingWall = false;
    m_playerBody->SetLinearVelocity({0.0f, GameConstants::kClimbSpeed});
    if (m_isSoundOn) engine::AudioEngine::getInstance()->playEffect("sfx_land.mp3", false, 1.0f, 0.0f, 1.0f);
}

bool Player::runBooster(float dt) {
    if (m_boostTimer == 0.0f) {
        m_playerBody->SetType(b2_kinematicBody);
        m_playerBody->SetTransform({12.0f, m_playerBody->GetPosition().y}, m_playerBody->GetAngle());
        m_playerBody->SetLinearVelocity({0.0f, 70.0f});
    }
    m_boostTimer += dt;
    if (m_boostTimer >= kBoostSeconds) {
        m_isBoosting = false;
        if (m_playerSprite) m_playerSprite->setTexture(kDefaultCar);  // a painted car loses its paint
        m_playerBody->SetType(b2_dynamicBody);
        m_boostTimer = 0.0f;
    }
    return true;
}

// The animation moves the picture; the body waits on it, switched off.
bool Player::runTeleport() {
    if (m_playerBody->IsEnabled()) m_playerBody->SetEnabled(false);
    const Vec2 p = m_playerSprite ? m_playerSprite->getPosition() : getPlayerPosition();
    m_playerBody->SetTransform({p.x / kPointsPerMetre, p.y / kPointsPerMetre}, 0.0f);
    return true;
}

void Player::finishTeleport(Obstacle& exit) {
    say("\n End Obstacle Is Not NULL");
    say("\n 1. End Obstacle Is Not NULL");
    m_playerBody->SetEnabled(false);
    say("\n 2.  End Obstacle Is Not NULL");
    m_playerBody->SetTransform(exit.GetBodyPos(), m_playerBody->GetAngle());
    say("\n 3. End Obstacle Is Not NULL");
    m_playerBody->SetEnabled(true);
    if (b2Body* exitBody = exit.GetObstacleBody()) exitBody->SetEnabled(false);
    m_endObstacle.reset();
    restartStallClock();  // an exit may lie below the entrance
}

void Player::wakeOne(Obstacle* obstacle) {
    if (Sprite* picture = obstacle->getObstacleSprite()) {
        picture->setOpacity(255);
        picture->runAction(Blink::create(0.05f, 5));
    }
    if (b2Body* body = obstacle->GetObstacleBody()) body->SetEnabled(true);
}

void Player::wake(Obstacle& sleeper) {
    wakeOne(&sleeper);
    m_wakeObstacle.reset();
}

void Player::wakeGroup() {
    for (Obstacle* obstacle : m_wakeGroup.live()) wakeOne(obstacle);
    m_wakeGroup.clear();
}

bool Player::hasFailed() const {
    const float x = m_playerBody->GetPosition().x * kPointsPerMetre;
    return x <= 19.5f || x >= 750.0f || m_playerBody->GetLinearVelocity().y <= -15.0f;
}

// Climbing means rising above the highest point since the last climb. The
// countdown, a subway ride and the power-up flights do not count; they start
// the clock again.
bool Player::hasStalled(float dt) {
    const float y = getPlayerPosition().y;
    const bool running = m_playerBody->GetType() == b2_dynamicBody && !m_isDragonFlying && !m_isBoosting;
    if (!running || y > m_stallHeight) {
        m_stallHeight = y;
        m_stallTime = 0.0f;
        return false;
    }
    m_stallTime += dt;
    return m_stallTime >= kStallSeconds;
}

void Player::restartStallClock() {
    m_stallHeight = getPlayerPosition().y;
    m_stallTime = 0.0f;
}

bool Player::startCrashFall() {
    if (!m_isCrashed || !m_gameLayer->isLayerTouchEnabled()) return false;
    m_isCrashed = false;
    m_isCrashFalling = true;
    m_gameLayer->setTouchEnable(false);
    const Vec2 at = getPlayerPosition();
    // The router no longer sees the car, and it falls through everything.
    m_playerBody->GetUserData().pointer = 0;
    for (b2Fixture* f = m_playerBody->GetFixtureList(); f; f = f->GetNext()) f->SetSensor(true);
    m_world->SetGravity({0.0f, -70.0f});
    const bool onRight = at.x > GameConstants::kCentreX;
    m_playerBody->ApplyForce({onRight ? -300.0f : 300.0f, 20.0f}, {0.0f, 0.0f}, true);
    m_playerBody->SetAngularVelocity(onRight ? 25.0f : -25.0f);
    return true;
}

void Player::runShield(float dt) {
    if (m_shieldTimer <= kShieldSeconds) {
        m_shieldTimer += dt;
        return;
    }
    m_isShielded = false;
    m_shieldTimer = 0.0f;
    if (m_shieldSprite) m_gameLayer->removeChild(m_shieldSprite, true);
    m_shieldSprite = nullptr;
}

void Player::followDragon(float dt) {
    if (m_playerBody->IsEnabled()) m_playerBody->SetEnabled(false);
    flyAlongPath(dt);
    const Vec2 p = m_playerSprite ? m_playerSprite->getPosition() : getPlayerPosition();
    m_playerBody->SetTransform({p.x / kPointsPerMetre, p.y / kPointsPerMetre}, 0.0f);
}

void Player::runSpeedUp(float dt) {
    if (m_speedChangeTimer <= kSpeedUpSeconds) {
        m_gameLayer->setLayerTouchEnabled(false);
        const double v = m_playerBody->GetLinearVelocity().y;
        const double t = m_speedChangeTimer;
        m_playerBody->SetLinearVelocity({0.0f, static_cast<float>(v + t * 1.25)});
        m_speedChangeTimer += dt;
        return;
    }
    m_gameLayer->setLayerTouchEnabled(true);
    m_isSpeedingUp = false;
    m_speedChangeTimer = 0.0f;
    m_playerBody->SetLinearVelocity({0.0f, GameConstants::kClimbSpeed});
}

void Player::runSlowDown(float dt) {
    if (m_speedChangeTimer <= kSlowDownSeconds) {
        m_gameLayer->setTouchEnable(false);
        m_speedChangeTimer += dt;
        const float v = m_playerBody->GetLinearVelocity().y;
        m_playerBody->SetLinearVelocity({0.0f, v - m_speedChangeTimer});
        return;
    }
    m_gameLayer->setTouchEnable(true);
    m_isSlowingDown = false;
    m_speedChangeTimer = 0.0f;
    m_playerBody->SetLinearVelocity({0.0f, GameConstants::kClimbSpeed});
}

void Player::checkFinish() {
    // The car waiting for the countdown has not set off, wherever the line is.
    if (m_playerBody->GetType() == b2_staticBody) return;
    const Vec2 end = m_gameLayer->getEndSpritePosition();
    if (end.y - getPlayerPosition().y <= kFinishDistance && !m_isCrashed) m_gameLayer->LevelComplete(nullptr);
}

void Player::setBodyActive() {
    m_isTeleporting = false;
    if (m_playerBody) m_playerBody->SetEnabled(true);
}

float Player::GetAngle(Vec2 a, Vec2 b) {
    a.y = 480.0f - a.y;
    b.y = 480.0f - b.y;
    const double slope = (static_cast<double>(a.y) - static_cast<double>(b.y)) /
                         (static_cast<double>(a.x) - static_cast<double>(b.x));
    const double base = std::atan(slope);
    if (!(b.x > a.x)) return static_cast<float>(b.y >= a.y ? base + 2.0 * M_PI : base);
    return static_cast<float>(base + M_PI);
}

// The flight runs on the car's own clock, segment after segment with no time
// lost between them: each segment moves the picture to its next point of the
// path and then turns it along the path, each over the segment's length at
// 1800 points a second, and what a step leaves over of one segment goes on
// into the next. The whole flight lasts its path's own time, and the car moves
// on every frame of it. A pause holds it, as it holds the car's update.
void Player::starMoving() {
    if (!m_isDragonFlying || m_gameLayer->isPaused()) return;
    if (m_pathIndex + 1 >= static_cast<int>(m_dragonPath.size())) endDragonFlight();
}

void Player::flyAlongPath(float dt) {
    float left = dt;
    while (m_isDragonFlying && m_pathIndex + 1 < static_cast<int>(m_dragonPath.size())) {
        const Vec2 a = m_dragonPath[static_cast<std::size_t>(m_pathIndex)];
        const Vec2 b = m_dragonPath[static_cast<std::size_t>(m_pathIndex) + 1];
        const float duration = a.distance(b) / kDragonSpeed;
        // The move starts where the picture is (on the wall, for the first segment).
        if (m_dragonSegmentTime == 0.0f && !m_isDragonTurning)
            m_dragonFrom = m_playerSprite ? m_playerSprite->getPosition() : a;
        const float t = m_dragonSegmentTime + left;
        if (t < duration) {
            if (m_playerSprite)
                m_playerSprite->setPosition(m_dragonFrom + (b - m_dragonFrom) * (t / duration));
            m_dragonSegmentTime = t;
            return;
        }
        if (m_playerSprite) m_playerSprite->setPosition(b);
        if (!m_isDragonTurning) {
            // The turn goes the shorter way round, from wherever the picture points.
            m_isDragonTurning = true;
            const float heading =
                static_cast<float>(static_cast<double>(GetAngle(a, b)) - M_PI / 2.0) * kRadiansToDegrees;
            m_dragonTurnFrom = m_playerSprite ? std::fmod(m_playerSprite->getRotation(), 360.0f) : 0.0f;
            float by = std::fmod(heading, 360.0f) - m_dragonTurnFrom;
            if (by > 180.0f) by -= 360.0f;
            if (by < -180.0f) by += 360.0f;
            m_dragonTurnBy = by;
        }
        if (t < 2.0f * duration) {
            const float progress = duration > 0.0f ? (t - duration) / duration : 1.0f;
            if (m_playerSprite) m_playerSprite->setRotation(m_dragonTurnFrom + m_dragonTurnBy * progress);
            m_dragonSegmentTime = t;
            return;
        }
        if (m_playerSprite) m_playerSprite->setRotation(m_dragonTurnFrom + m_dragonTurnBy);
        left = t - 2.0f * duration;
        m_dragonSegmentTime = 0.0f;
        m_isDragonTurning = false;
        ++m_pathIndex;
    }
    endDragonFlight();
}

void Player::endDragonFlight() {
    m_isDragonFlying = false;
    m_isDragonTurning = false;
    m_pathIndex = 0;
    m_dragonSegmentTime = 0.0f;
    m_dragonPath.clear();
    if (m_playerBody) m_playerBody->SetEnabled(true);
}

void Player::levelFailed() {
    m_isShielded = false;
    m_gameLayer->setTouchEnable(false);
    m_isTouchingWall = false;
    m_gameLayer->setBoolMagnet(false);
    endDragonFlight();
    m_isSpeedingUp = false;
    m_isSlowingDown = false;
    m_shieldTimer = 0.0f;
    m_pointsPerPickup = 5;
    m_gameLayer->getObstacleManagerPointer()->setMagnetTimer(0.0f);
    if (m_shieldSprite) m_gameLayer->removeChild(m_shieldSprite, true);
    m_shieldSprite = nullptr;
    destroyBody();
    m_gameLayer->setUpLife(-1);
    m_gameLayer->onLevelFailed(nullptr);
    m_isCrashed = false;
}

void Player::removeParticles() {
    if (m_paintParticles) m_gameLayer->removeChild(m_paintParticles, true);
    m_paintParticles = nullptr;
}

void Player::emitParticlesWithPaintStation(Vec2 position, int colour) {
    removeParticles();
    ParticleSystem* burst = ParticleFireworks::create();
    if (colour == 1) {
        burst->setStartColor(Color4B{0, 0, 255, 255});
        burst->setStartColorVar(Color4B::kBlack);
        burst->setEndColor(Color4B{0, 0, 255, 255});
        burst->setEndColorVar(Color4B::kBlack);
    } else if (colour == 2) {
        const Color4B purple{40, 0, 205, 255};
        burst->setStartColor(purple);
        burst->setStartColorVar(purple);
        burst->setEndColor(purple);
        burst->setEndColorVar(purple);
    }
    if (position.x >= GameConstants::kCentreX) {
        burst->setGravity({7500.0f, 0.0f});
        burst->setPosition(position);
    } else {
        burst->setGravity({-7500.0f, 0.0f});
        burst->setPosition({position.x - 15.0f, position.y + 2.0f});
    }
    m_paintParticles = burst;
    m_gameLayer->addChild(burst, 3);
}

void Player::destroyBody() {
    if (m_playerBody) m_world->DestroyBody(m_playerBody);
    m_playerBody = nullptr;
    if (m_playerSprite) m_gameLayer->removeChild(m_playerSprite, true);
    m_playerSprite = nullptr;
    // What this attempt was about to do goes with it.
    m_endObstacle.reset();
    m_wakeObstacle.reset();
    m_wakeGroup.clear();
}
