#include "Obstacle.h"

#include <cstdint>

#include "GameConstants.h"
#include "GameLayer.h"
#include "SettingKeys.h"
#include "engine/audio.h"
#include "engine/settings.h"

using engine::Vec2;

namespace {

using Kind = ObstacleKind;
using Shape = ObstacleShape;

// A level-wide edge, for a body at the world origin; worked out in double
// precision so that long edges far up the level end where they should.
b2EdgeShape horizontalEdge(Vec2 centre, float halfLength) {
    constexpr double kScale = GameConstants::kPointsPerMetre;
    const double x = centre.x, y = centre.y, h = halfLength;
    b2EdgeShape edge;
    edge.SetTwoSided(b2Vec2(static_cast<float>((x - h) / kScale), static_cast<float>(y / kScale)),
                     b2Vec2(static_cast<float>((x + h) / kScale), static_cast<float>(y / kScale)));
    return edge;
}

constexpr float kRhythmPressedScale = 0.5f;

void playEffectIf(bool soundOn, const char* file) {
    if (soundOn && file) engine::AudioEngine::getInstance()->playEffect(file, false, 1.0f, 0.0f, 1.0f);
}

}  // namespace

bool Obstacle::isDormantType(int type) {
    const Kind* kind = ObstacleCatalogue::find(type);
    return kind && kind->dormant;
}

bool Obstacle::isMatrixType(int type) {
    const Kind* kind = ObstacleCatalogue::find(type);
    return kind && kind->link == ObstacleLink::WakesGroup;
}

Obstacle::Obstacle(GameLayer* gameLayer, Vec2 position, int type, int flip)
    : m_gameLayer(gameLayer),
      m_type(type),
      m_kind(ObstacleCatalogue::find(type)),
      m_flip(flip),
      m_world(gameLayer ? gameLayer->GetWorld() : nullptr),
      m_position(position),
      m_isSoundOn(engine::SettingsStore::getInstance()->getBoolForKey(SettingKeys::kSound, true)) {
    create_Obstacle();
}

Obstacle::~Obstacle() {
    destroyObstacle();
}

bool Obstacle::isDormant() const {
    return m_kind && m_kind->dormant;
}

void Obstacle::create_Obstacle() {
    const Kind* kind = m_kind;
    // The manager never builds an unknown type; one built directly stays an empty hazard.
    if (!kind || !m_gameLayer) return;
    m_obstacleClass = kind->obstacleClass;
    m_obstacleSprite = engine::Sprite::create(ObstacleCatalogue::pictureAt(*kind, m_position.x));
    if (kind->opacity != 255) m_obstacleSprite->setOpacity(kind->opacity);
    // Box2D aborts on a body at a position that is not a number.
    if (m_world && m_position.isFinite()) createBody(*kind);
    if (m_flip == 1) m_obstacleSprite->setFlippedX(true);
    m_obstacleSprite->setPosition(m_position);
    m_gameLayer->addChild(m_obstacleSprite.get());
}

void Obstacle::createBody(const Kind& kind) {
    constexpr float kScale = GameConstants::kPointsPerMetre;
    m_bodyDef.type = b2_staticBody;
    m_bodyDef.fixedRotation = true;
    m_bodyDef.userData.pointer = m_bodyOwner.userData();
    m_bodyDef.position =
        kind.shape == Shape::Box ? b2Vec2(m_position.x / kScale, m_position.y / kScale) : b2Vec2(0.0f, 0.0f);
    // Switched off until the manager first finds it in view.
    m_bodyDef.enabled = false;
    m_obstacleBody = m_world->CreateBody(&m_bodyDef);

    b2PolygonShape box;
    b2EdgeShape edge;
    if (kind.shape == Shape::Box) {
        box.SetAsBox(kind.halfWidth, kind.halfHeight);
    } else {
        edge = horizontalEdge(m_position, kind.halfWidth);
    }
    b2FixtureDef fixture;
    fixture.shape = kind.shape == Shape::Box ? static_cast<const b2Shape*>(&box) : &edge;
    fixture.isSensor = true;
    fixture.userData.pointer = m_bodyDef.userData.pointer;
    m_obstacleBody->CreateFixture(&fixture);
}

void Obstacle::destroyObstacle() {
    m_handleTarget.reset();
    if (m_obstacleBody && m_world) m_world->DestroyBody(m_obstacleBody);
    m_obstacleBody = nullptr;
    if (m_obstacleSprite) {
        m_obstacleSprite->removeFromParentAndCleanup(true);
        m_obstacleSprite.reset();
    }
}

Vec2 Obstacle::get_ObstacleSpritePosition() const {
    return m_obstacleSprite ? m_obstacleSprite->getPosition() : m_position;
}

b2Vec2 Obstacle::GetBodyPos() const {
    return m_obstacleBody ? m_obstacleBody->GetPosition() : b2Vec2(0.0f, 0.0f);
}

// The manager asks every obstacle every frame; most are already as asked,
// so the state is read first (setting it again would change nothing).
void Obstacle::HideObstacle() {
    if (m_obstacleSprite && m_obstacleSprite->isVisible()) m_obstacleSprite->setVisible(false);
    if (!m_obstacleBody || !m_obstacleBody->IsEnabled()) return;
    // A woken dormant obstacle comes back touchable when it is shown again.
    if (isDormant()) m_isAwake = true;
    m_obstacleBody->SetEnabled(false);
}

void Obstacle::UnHideObstacle() {
    if (m_obstacleSprite && !m_obstacleSprite->isVisible()) m_obstacleSprite->setVisible(true);
    if (m_obstacleBody && !m_obstacleBody->IsEnabled() && (!isDormant() || m_isAwake)) {
        m_obstacleBody->SetEnabled(true);
    }
}

void Obstacle::setPos(Vec2 position) {
    if (!m_obstacleBody || !position.isFinite()) return;
    constexpr float kScale = GameConstants::kPointsPerMetre;
    m_obstacleBody->SetTransform(b2Vec2(position.x / kScale, position.y / kScale),
                                 m_obstacleBody->GetAngle());
    if (m_obstacleSprite) m_obstacleSprite->setPosition(position);
}

void Obstacle::setWakeGroup(const std::vector<Obstacle*>& group) {
    m_wakeGroup.clear();
    for (Obstacle* obstacle : group) m_wakeGroup.add(obstacle);
}

ObstacleHandle::ObstacleHandle(Obstacle* obstacle) {
    if (obstacle) m_target = obstacle->m_handleTarget;
}

void ObstacleGroup::add(Obstacle* obstacle) {
    if (!obstacle) return;
    for (const ObstacleHandle& link : m_links) {
        if (link == obstacle) return;
    }
    m_links.emplace_back(obstacle);
}

std::vector<Obstacle*> ObstacleGroup::live() const {
    std::vector<Obstacle*> obstacles;
    for (const ObstacleHandle& link : m_links) {
        if (Obstacle* obstacle = link.get()) obstacles.push_back(obstacle);
    }
    return obstacles;
}

// Only the checkpoint, the rhythm bars and the magnet do something of their
// own; the rest are used up or stay as their row says.
void Obstacle::onBeginTouchObstacle() {
    if (!m_kind) return;
    if (m_kind->usedUp) m_removeFlag = true;
    if (m_kind->effect == ObstacleEffect::Checkpoint) {
        engine::SettingsStore::getInstance()->setBoolForKey(SettingKeys::kCheckpointCrossed, true);
        m_checkpointPosition = get_ObstacleSpritePosition();
        if (m_gameLayer) m_gameLayer->setPlayerPositionWithCheckPoint(m_checkpointPosition);
    } else if (m_kind->effect == ObstacleEffect::RhythmBar) {
        if (m_obstacleSprite) m_obstacleSprite->setScale(kRhythmPressedScale);
        // The level plays its rhythm bars as a melody; the row's note is the first of it.
        playEffectIf(m_isSoundOn, m_gameLayer ? m_gameLayer->nextRhythmNote() : m_kind->sound);
    } else if (m_kind->effect == ObstacleEffect::Magnet) {
        if (m_gameLayer) m_gameLayer->setBoolMagnet(true);
    }
}

void Obstacle::onEndTouchObstacle() {
    if (!m_obstacleSprite || !m_kind) return;
    if (m_kind->effect == ObstacleEffect::Checkpoint && m_kind->crossedPicture) {
        m_obstacleSprite->setTexture(m_kind->crossedPicture);
    } else if (m_kind->effect == ObstacleEffect::RhythmBar) {
        m_obstacleSprite->setScale(1.0f);
    }
}
