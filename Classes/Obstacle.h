// One thing along the track other than walls and the finish line: a hazard,
// a pickup, a power-up, a paint station, the checkpoint or the subway. Its
// type number fixes its picture, its class and its sensor body.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "BodyOwner.h"
#include "ObstacleCatalogue.h"
#include "ObstacleHandle.h"
#include "engine/base.h"
#include "engine/geometry.h"
#include "engine/sprite.h"

class GameLayer;
class ObstacleManager;

class Obstacle : public engine::Ref {
  public:
    using Class = ObstacleKind::Class;
    static constexpr Class kPickup = ObstacleKind::kPickup;
    static constexpr Class kHazard = ObstacleKind::kHazard;
    static constexpr Class kSpecial = ObstacleKind::kSpecial;

    // Whether the catalogue knows the type (1 to 54 but for 39 to 41).
    static bool isKnownType(int type) { return ObstacleCatalogue::find(type) != nullptr; }

    // Types whose body stays off when shown, until something wakes them.
    static bool isDormantType(int type);
    // The colour matrices, which wake the obstacles listed just before them.
    static bool isMatrixType(int type);
    static constexpr std::size_t kWakeGroupSize = ObstacleCatalogue::kWakeGroupSize;

    Obstacle(GameLayer* gameLayer, engine::Vec2 position, int type, int flip);
    ~Obstacle() override;

    void create_Obstacle();
    int getObstacleType() const { return m_type; }
    // The catalogue's row for the type; null for a type it does not know.
    const ObstacleKind* getKind() const { return m_kind; }
    int getObstacleClass() const { return m_obstacleClass; }
    // Both hand out what the caller may change (a blink, a body switched on or
    // off), so the manager looks at the obstacle again in its next pass, near
    // the car or not.
    engine::Sprite* getObstacleSprite() const;
    // The body is made on first need (in reach of the car, or asked for here):
    // far obstacles cost the world's step nothing. Null without a world, for a
    // position that is not a number, and once destroyed.
    b2Body* GetObstacleBody() const;
    engine::Vec2 get_Position() const { return m_position; }
    engine::Vec2 get_ObstacleSpritePosition() const;
    // Metres; (0, 0) without a body.
    b2Vec2 GetBodyPos() const;
    void HideObstacle();
    void UnHideObstacle();
    void setPos(engine::Vec2 position);
    bool Remove() const { return m_removeFlag; }
    void setdata(Obstacle* linked) { m_linkedObstacle = linked; }
    // The linked obstacle while it is there, else this one.
    Obstacle* getdata() {
        Obstacle* linked = m_linkedObstacle.get();
        return linked ? linked : this;
    }
    Obstacle* getLinkedObstacle() const { return m_linkedObstacle.get(); }
    bool isDormant() const;
    // The dormant obstacles a colour matrix wakes (the five listed before it).
    void setWakeGroup(const std::vector<Obstacle*>& group);
    // Those of them still there.
    std::vector<Obstacle*> getWakeGroup() const { return m_wakeGroup.live(); }
    // What its body's user data names.
    const BodyOwner& getBodyOwner() const { return m_bodyOwner; }
    engine::Vec2 getCheckpointPosition() const { return m_checkpointPosition; }
    // Takes the body out of the world and the picture off the game layer at
    // once, even while a copy of the manager's list still holds the object;
    // every link to it answers null from then on.
    void destroyObstacle();
    bool isSoundOn() const { return m_isSoundOn; }
    // A subway entrance takes the car once.
    void markUsed() { m_isUsed = true; }
    bool isUsed() const { return m_isUsed; }

    // The obstacle's own side of a touch.
    void onBeginTouchObstacle();
    void onEndTouchObstacle();

    // Set by the manager that lists the obstacle, at its place in the list; cleared when destroyed.
    void setManager(ObstacleManager* manager, std::uint32_t listIndex) {
        m_manager = manager;
        m_listIndex = listIndex;
    }
    // What a pass left, read without asking for the picture or the body
    // (which would have the manager look at it again).
    bool isShown() const { return m_obstacleSprite && m_obstacleSprite->isVisible(); }
    bool isTouchable() const { return m_obstacleBody && m_obstacleBody->IsEnabled(); }
    // Whether its picture has actions running (a blink after a wake).
    bool isBusy() const;
    // Whether its picture stands elsewhere than its place (the magnet moved it).
    bool isMoved() const { return m_isMoved; }

  private:
    friend class ObstacleHandle;

    // The body, made now if it is due and not made yet.
    b2Body* ensureBody() const;
    void createBody(const ObstacleKind& kind) const;
    void noteOutsideUse() const;

    GameLayer* m_gameLayer;  // not owned
    int m_type;
    const ObstacleKind* m_kind;  // the catalogue's row, or null
    int m_obstacleClass = kHazard;
    engine::RefPtr<engine::Sprite> m_obstacleSprite;  // also a child of the game layer
    int m_flip;
    b2World* m_world;                          // not owned
    mutable b2Body* m_obstacleBody = nullptr;  // made on first need
    ObstacleManager* m_manager = nullptr;      // not owned; the manager listing it
    std::uint32_t m_listIndex = 0;
    engine::Vec2 m_position;
    bool m_removeFlag = false;
    engine::Vec2 m_checkpointPosition;
    bool m_isSoundOn = true;
    ObstacleHandle m_linkedObstacle;  // a subway entrance's exit, a monster eye's sleeper
    ObstacleGroup m_wakeGroup;        // a colour matrix's sleepers
    // What the links to this obstacle point through; let go when it is destroyed.
    std::shared_ptr<Obstacle*> m_handleTarget = std::make_shared<Obstacle*>(this);
    BodyOwner m_bodyOwner{this};
    // A dormant obstacle that was woken stays touchable after being hidden.
    bool m_isAwake = false;
    bool m_isUsed = false;
    bool m_isMoved = false;
};
