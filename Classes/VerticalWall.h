// One wall segment: a column of "GAMEPLAY/PathLeft.png" pieces and one static
// body whose edges are the faces the car lands on. Kind 0 faces right (a wall
// on the left of the track), kind 1 faces left, kind 2 has both faces and a
// bottom cap.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

#include "BodyOwner.h"
#include "GameConstants.h"
#include "engine/base.h"
#include "engine/geometry.h"

namespace engine {
class Sprite;
}
class GameLayer;

class VerticalWall : public engine::Ref {
  public:
    // Height of one piece: 128 level units.
    static constexpr float kPieceHeight = GameConstants::levelToPointsY(128.0f);
    // The faces stand this far from the column's centre line.
    static constexpr float kFaceOffset = 46.8f;

    VerticalWall(GameLayer* gameLayer, engine::Vec2 position, int wallKind, int pieceCount);
    ~VerticalWall() override;

    void createWallBody();
    void HideWall();
    void UnHideWall();
    engine::Vec2 getWall_StartPosition() const;
    engine::Vec2 getWall_EndPosition() const;
    // The heights of the first and last pieces (the pieces never move), read by every step's pass.
    float getStartY() const { return m_startY; }
    float getEndY() const { return m_endY; }
    b2Body* getWallBody() const { return m_wallBody; }
    const std::vector<engine::Sprite*>& getPieces() const { return m_pieces; }

  private:
    friend class wallManager;
    void addFace(float x, float bottom, float top);

    GameLayer* m_gameLayer;  // not owned
    b2World* m_world;        // not owned
    b2Body* m_wallBody = nullptr;
    engine::Vec2 m_wallPosition;
    std::vector<engine::Sprite*> m_pieces;  // children of the game layer, removed with the wall
    int m_pieceCount;
    int m_wallKind;
    float m_startY;
    float m_endY;
    std::uint64_t m_listOrder = 0;  // its place in the manager's list, set by it
    bool m_hidden = false;
    BodyOwner m_bodyOwner{this};  // what the body's user data names
};

// Owns the walls of the running level.
class wallManager : public engine::Ref {
  public:
    explicit wallManager(GameLayer* gameLayer) : m_gameLayer(gameLayer) {}
    ~wallManager() override = default;

    // A piece count below 1 makes no wall.
    void createWallwithBody(engine::Vec2 position, int pieceCount, int wallKind);
    // Each step: walls far below the car go, those far above are hidden, the
    // others shown; in list order. Walls hidden far above are not looked at
    // until the car comes within reach of their first piece.
    void updateWallManager(float dt);
    // The walls, in the order the level lists them.
    const std::vector<engine::RefPtr<VerticalWall>>& getWallArray() const { return m_wallList; }
    void removeAllWalls();

  private:
    void bringInReach(float carY);
    void hideAbove(VerticalWall* wall);

    GameLayer* m_gameLayer;  // not owned
    std::vector<engine::RefPtr<VerticalWall>> m_wallList;
    // The walls of m_wallList the pass looks at, in list order (by m_listOrder),
    // and those hidden above the reach, by the height of their first piece.
    std::vector<VerticalWall*> m_inReach;
    std::vector<VerticalWall*> m_hiddenAbove;
    std::uint64_t m_nextListOrder = 0;
};
