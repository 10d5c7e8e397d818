#include "VerticalWall.h"

#include <algorithm>

#include "GameConstants.h"
#include "GameLayer.h"
#include "engine/sprite.h"

using namespace engine;
using GameConstants::kPointsPerMetre;

namespace {
// Made once: a level builds hundreds of pieces from it.
const std::string kPiecePicture = "GAMEPLAY/PathLeft.png";
}  // namespace

VerticalWall::VerticalWall(GameLayer* gameLayer, Vec2 position, int wallKind, int pieceCount)
    : m_gameLayer(gameLayer),
      m_world(gameLayer->GetWorld()),
      m_wallPosition(position),
      m_pieceCount(pieceCount),
      m_wallKind(wallKind),
      m_startY(position.y),
      m_endY(position.y) {
    createWallBody();
    m_startY = getWall_StartPosition().y;
    m_endY = getWall_EndPosition().y;
}

VerticalWall::~VerticalWall() {
    if (m_wallBody) m_world->DestroyBody(m_wallBody);
    m_wallBody = nullptr;
    for (Sprite* piece : m_pieces) m_gameLayer->removeChild(piece, true);
    m_pieces.clear();
}

void VerticalWall::createWallBody() {
    for (int i = 0; i < m_pieceCount; ++i) {
        Sprite* piece = Sprite::create(kPiecePicture);
        piece->setPosition({m_wallPosition.x, m_wallPosition.y + static_cast<float>(i) * kPieceHeight});
        m_gameLayer->addChild(piece, 2);
        m_pieces.push_back(piece);
        if (m_wallKind == 1) piece->setFlippedX(true);
    }
    b2BodyDef def;
    def.type = b2_staticBody;
    def.position.Set(0.0f, 0.0f);
    def.userData.pointer = m_bodyOwner.userData();
    m_wallBody = m_world->CreateBody(&def);

    const float x = m_wallPosition.x;
    const float bottom = m_wallPosition.y - kPieceHeight / 2.0f;
    const float top = m_wallPosition.y + (static_cast<float>(m_pieceCount) - 0.5f) * kPieceHeight;
    switch (m_wallKind) {
        case 0:
            addFace(x + kFaceOffset, bottom, top);
            break;
        case 1:
            addFace(x - kFaceOffset, bottom, top);
            break;
        case 2: {
            addFace(x - kFaceOffset, bottom, top);
            addFace(x + kFaceOffset, bottom, top);
            b2EdgeShape cap;
            cap.SetTwoSided({(x - kFaceOffset) / kPointsPerMetre, bottom / kPointsPerMetre},
                            {(x + kFaceOffset) / kPointsPerMetre, bottom / kPointsPerMetre});
            b2FixtureDef fixture;
            fixture.shape = &cap;
            fixture.density = 1.0f;
            fixture.friction = 0.0f;
            fixture.userData.pointer = m_bodyOwner.userData();
            m_wallBody->CreateFixture(&fixture);
            break;
        }
        default:
            break;  // pictures only: the car passes through
    }
}

void VerticalWall::addFace(float x, float bottom, float top) {
    b2EdgeShape edge;
    edge.SetTwoSided({x / kPointsPerMetre, bottom / kPointsPerMetre},
                     {x / kPointsPerMetre, top / kPointsPerMetre});
    b2FixtureDef fixture;
    fixture.shape = &edge;
    fixture.density = 1.0f;
    fixture.friction = 0.0f;
    fixture.restitution = 0.0f;
    fixture.userData.pointer = m_bodyOwner.userData();
    m_wallBody->CreateFixture(&fixture);
}

void VerticalWall::HideWall() {
    if (m_hidden) return;
    m_hidden = true;
    for (Sprite* piece : m_pieces) piece->setVisible(false);
    m_wallBody->SetEnabled(false);
}

void VerticalWall::UnHideWall() {
    if (!m_hidden && m_wallBody->IsEnabled()) return;
    m_hidden = false;
    for (Sprite* piece : m_pieces) piece->setVisible(true);
    m_wallBody->SetEnabled(true);
}

// A wall without pieces has its start and end at its position.
Vec2 VerticalWall::getWall_StartPosition() const {
    return m_pieces.empty() ? m_wallPosition : m_pieces.front()->getPosition();
}

Vec2 VerticalWall::getWall_EndPosition() const {
    return m_pieces.empty() ? m_wallPosition : m_pieces.back()->getPosition();
}

void wallManager::createWallwithBody(Vec2 position, int pieceCount, int wallKind) {
    // No pieces would still give a face (of no length, or pointing down): an
    // invisible ledge the car could rest on for good. The level reader says so.
    if (pieceCount < 1) return;
    // The list holds the only reference.
    m_wallList.push_back(
        RefPtr<VerticalWall>::adopt(new VerticalWall(m_gameLayer, position, wallKind, pieceCount)));
    VerticalWall* wall = m_wallList.back().get();
    wall->m_listOrder = m_nextListOrder++;
    m_inReach.push_back(wall);  // shown: the next pass looks at it
    // Made while the level loads: the passes never grow the lists.
    m_inReach.reserve(m_wallList.size());
    m_hiddenAbove.reserve(m_wallList.size());
}

void wallManager::removeAllWalls() {
    m_inReach.clear();
    m_hiddenAbove.clear();
    m_wallList.clear();
}

// Hidden walls whose first piece the car has come within reach of join the
// walls in reach, in list order.
void wallManager::bringInReach(float carY) {
    const auto reached = std::partition_point(
        m_hiddenAbove.begin(), m_hiddenAbove.end(),
        [&](VerticalWall* w) { return !(w->getStartY() - carY > GameConstants::kHideAbove); });
    if (reached == m_hiddenAbove.begin()) return;
    const auto byListOrder = [](const VerticalWall* a, const VerticalWall* b) {
        return a->m_listOrder < b->m_listOrder;
    };
    // One by one (a few a pass at most): a merge would ask for a buffer.
    for (auto it = m_hiddenAbove.begin(); it != reached; ++it)
        m_inReach.insert(std::upper_bound(m_inReach.begin(), m_inReach.end(), *it, byListOrder), *it);
    m_hiddenAbove.erase(m_hiddenAbove.begin(), reached);
}

void wallManager::hideAbove(VerticalWall* wall) {
    wall->HideWall();
    const auto place =
        std::upper_bound(m_hiddenAbove.begin(), m_hiddenAbove.end(), wall->getStartY(),
                         [](float startY, const VerticalWall* w) { return startY < w->getStartY(); });
    m_hiddenAbove.insert(place, wall);
}

// A wall hidden far above cannot also lie far below (its first piece is its
// lowest), so the walls not looked at are left as a pass over all would leave them.
void wallManager::updateWallManager(float) {
    const Vec2 car = m_gameLayer->getPlayerPosition();
    bringInReach(car.y);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_inReach.size(); ++i) {
        VerticalWall* wall = m_inReach[i];
        if (car.y - wall->getEndY() >= GameConstants::kRemoveBelow) {
            std::erase_if(m_wallList, [wall](const RefPtr<VerticalWall>& w) { return w.get() == wall; });
            continue;
        }
        if (wall->getStartY() - car.y > GameConstants::kHideAbove) {
            hideAbove(wall);
            continue;
        }
        wall->UnHideWall();
        m_inReach[kept++] = wall;
    }
    m_inReach.resize(kept);
}
