// The toy car: one Box2D body and one picture that ride up the track between
// the walls. Each landing resets the climb; timed states (booster, speed-up,
// slow-down, shield, teleport, dragon flight, crash fall) run side by side in
// a fixed order every frame, which also detects a lost attempt and the finish.
#pragma once

#include <box2d/box2d.h>

#include <vector>

#include "BodyOwner.h"
#include "ObstacleHandle.h"
#include "engine/base.h"
#include "engine/geometry.h"

namespace engine {
class ParticleSystem;
class Sprite;
}  // namespace engine
class GameLayer;
class Obstacle;

class Player : public engine::Ref {
  public:
    explicit Player(GameLayer* gameLayer);
    ~Player() override;

    void createPlayerBody(engine::Vec2 position);
    void updatePlayer(float dt);
    void destroyBody();

    // Contact hooks: inside the physics step, so they only record.
    void OnTouchWall() { m_isTouchingWall = true; }
    void OnTouchEnd_withWall() { m_isTouchingWall = false; }
    void OnTouchObstale(Obstacle* obstacle);
    void onTouchEndObstacle(Obstacle* obstacle);

    void starMoving();
    void setBodyActive();
    void levelFailed();
    static float GetAngle(engine::Vec2 a, engine::Vec2 b);
    void emitParticlesWithPaintStation(engine::Vec2 position, int colour);
    void emitingParticles(engine::Vec2) {}

    engine::Sprite* getPlayerSprite() const { return m_playerSprite; }
    engine::Sprite* getShieldSprite() const { return m_shieldSprite; }
    b2Body* getPlayerBody() const { return m_playerBody; }
    engine::Vec2 getPlayerPosition() const;
    GameLayer* getGameLayer() const { return m_gameLayer; }
    // What its body's user data names.
    const BodyOwner& getBodyOwner() const { return m_bodyOwner; }

    // What the obstacle rules set and the update acts on.
    bool m_isCrashed = false;
    bool m_isBoosting = false;
    bool m_isShielded = false;
    bool m_isDragonFlying = false;
    bool m_isTeleporting = false;
    bool m_isSpeedingUp = false;
    bool m_isSlowingDown = false;
    bool m_isTouchingWall = false;
    // The crash fall has begun: it ends only in a lost attempt.
    bool m_isCrashFalling = false;
    float m_speedChangeTimer = 0.0f;
    float m_boostTimer = 0.0f;
    float m_shieldTimer = 0.0f;
    int m_pointsPerPickup = 5;
    int m_pathIndex = 0;
    std::vector<engine::Vec2> m_dragonPath;
    // Time spent in the flight's current segment (its move, then its turn).
    float m_dragonSegmentTime = 0.0f;
    engine::Vec2 m_teleportTarget;
    bool m_isSoundOn = false;
    ObstacleHandle m_endObstacle;   // the subway exit the car comes out of
    ObstacleHandle m_wakeObstacle;  // what a monster eye wakes
    // Obstacles a colour matrix wakes together.
    ObstacleGroup m_wakeGroup;
    engine::Sprite* m_shieldSprite = nullptr;            // a child of the game layer
    engine::ParticleSystem* m_paintParticles = nullptr;  // a child of the game layer

  private:
    void syncPicture();
    void land();
    bool runBooster(float dt);
    bool runTeleport();
    void finishTeleport(Obstacle& exit);
    void wake(Obstacle& sleeper);
    void wakeGroup();
    static void wakeOne(Obstacle* obstacle);
    bool hasFailed() const;
    bool startCrashFall();
    void runShield(float dt);
    void followDragon(float dt);
    void flyAlongPath(float dt);
    void endDragonFlight();
    bool hasStalled(float dt);
    void restartStallClock();
    void runSpeedUp(float dt);
    void runSlowDown(float dt);
    void checkFinish();
    void removeParticles();

    GameLayer* m_gameLayer;                    // not owned
    b2World* m_world;                          // not owned
    engine::Sprite* m_playerSprite = nullptr;  // a child of the game layer
    b2Body* m_playerBody = nullptr;
    // The turn of the flight's current segment, fixed when its move is done.
    bool m_isDragonTurning = false;
    engine::Vec2 m_dragonFrom;
    float m_dragonTurnFrom = 0.0f;
    float m_dragonTurnBy = 0.0f;
    // The highest the car has been since it last climbed, and how long ago that was.
    float m_stallHeight = 0.0f;
    float m_stallTime = 0.0f;
    BodyOwner m_bodyOwner{this};
};
