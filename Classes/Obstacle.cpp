#include "Obstacle.h"

#include <cstdint>

#include "GameConstants.h"
#include "GameLayer.h"
#include "ObstacleManager.h"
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
    if (m_flip == 1) m_obstacleSprite->setFlippedX(true);
    m_obstacleSprite->setPosition(m_position);
    m_gameLayer->addChild(m_obstacleSprite.get());
}

b2Body* Obstacle::ensureBody() const {
    if (m_obstacleBody) return m_obstacleBody;
    // Box2D aborts on a body at a position that is not a number, and makes
    // none while it steps (nothing asks for one then: bodies are switched on
    // and off between steps).
    if (!m_kind || !m_gameLayer || !m_world || !m_handleTarget || !m_position.isFinite() ||
        m_world->IsLocked())
        return nullptr;
    createBody(*m_kind);
    return m_obstacleBody;
}

// Made switched off, as a body waiting for the manager to find it in view:
// switching it on then adds its fixture to the broad phase just as before.
void Obstacle::createBody(const Kind& kind) const {
    constexpr float kScale = GameConstants::kPointsPerMetre;
    b2BodyDef def;
    def.type = b2_staticBody;
    def.fixedRotation = true;
    def.userData.pointer = m_bodyOwner.userData();
    def.position =
        kind.shape == Shape::Box ? b2Vec2(m_position.x / kScale, m_position.y / kScale) : b2Vec2(0.0f, 0.0f);
    def.enabled = false;
    m_obstacleBody = m_world->CreateBody(&def);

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
    fixture.userData.pointer = def.userData.pointer;
    m_obstacleBody->CreateFixture(&fixture);
}

void Obstacle::noteOutsideUse() const {
    if (m_manager) m_manager->noteChanged(m_listIndex);
}

engine::Sprite* Obstacle::getObstacleSprite() const {
    noteOutsideUse();
    return m_obstacleSprite.get();
}

bool Obstacle::isBusy() const {
    return m_obstacleSprite && m_obstacleSprite->getNumberOfRunningActions() > 0;
}

b2Body* Obstacle::GetObstacleBody() const {
    noteOutsideUse();
    return ensureBody();
}

void Obstacle::destroyObstacle() {
    m_handleTarget.reset();
    m_manager = nullptr;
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
    const b2Body* body = ensureBody();
    return body ? body->GetPosition() : b2Vec2(0.0f, 0.0f);
}

// The manager asks every obstacle in reach every frame (and those changed
// from outside); most are already as asked, so the state is read first
// (setting it again would change nothing). A body not made yet is off.
void Obstacle::HideObstacle() {
    if (m_obstacleSprite && m_obstacleSprite->isVisible()) m_obstacleSprite->setVisible(false);
    if (!m_obstacleBody || !m_obstacleBody->IsEnabled()) return;
    // A woken dormant obstacle comes back touchable when it is shown again.
    if (isDormant()) m_isAwake = true;
    m_obstacleBody->SetEnabled(false);
}

void Obstacle::UnHideObstacle() {
    if (m_obstacleSprite && !m_obstacleSprite->isVisible()) m_obstacleSprite->setVisible(true);
    if (m_obstacleBody && m_obstacleBody->IsEnabled()) return;
    if (isDormant() && !m_isAwake) return;
    if (b2Body* body = ensureBody()) body->SetEnabled(true);
}

void Obstacle::setPos(Vec2 position) {
    b2Body* body = ensureBody();
    if (!body || !position.isFinite()) return;
    constexpr float kScale = GameConstants::kPointsPerMetre;
    body->SetTransform(b2Vec2(position.x / kScale, position.y / kScale), body->GetAngle());
    if (m_obstacleSprite) {
        m_obstacleSprite->setPosition(position);
        if (!m_isMoved && m_manager) m_manager->noteMoved(m_listIndex);
        m_isMoved = true;
    }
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
    if (m_kind->usedUp) {
        m_removeFlag = true;
        noteOutsideUse();
    }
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
