#include "Obstacle.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "GameConstants.h"
#include "GameLayer.h"
#include "engine/audio.h"
#include "engine/settings.h"

using engine::Vec2;

enum class ObstacleShape { Box, Edge };

// One row of the catalogue. A box is given by its half-width and half-height
// in metres; an edge by its half-length in points.
struct ObstacleKind {
    int type;
    const char* picture;
    int obstacleClass;
    ObstacleShape shape;
    float halfWidth;   // metres for a box, points for an edge
    float halfHeight;  // metres; unused for an edge
};

namespace {

using Kind = ObstacleKind;
using Shape = ObstacleShape;

constexpr int kHazard = Obstacle::kHazard;
constexpr int kPickup = Obstacle::kPickup;
constexpr int kSpecial = Obstacle::kSpecial;

// Types 37 and 38 pick their picture by where they stand; see tokenPicture.
constexpr std::array<Kind, 51> kCatalogue{{
    {1, "OBSTACLE/Stop.png", kHazard, Shape::Edge, 89.0f, 0.0f},
    {2, "OBSTACLE/Scooter.png", kHazard, Shape::Box, 0.625f, 1.5f},
    {3, "OBSTACLE/Bin.png", kHazard, Shape::Box, 0.625f, 0.625f},
    {4, "OBSTACLE/TeleBooth.png", kHazard, Shape::Box, 1.6875f, 0.875f},
    {5, "OBSTACLE/LampPost_play.png", kHazard, Shape::Edge, 86.5f, 0.0f},
    {6, "OBSTACLE/FloatingBoard.png", kHazard, Shape::Edge, 82.5f, 0.0f},
    {7, "OBSTACLE/TrafficSignal.png", kHazard, Shape::Edge, 168.5f, 0.0f},
    {8, "OBSTACLE/Zipsy.png", kHazard, Shape::Box, 0.625f, 1.5f},
    {9, "OBSTACLE/Car.png", kHazard, Shape::Box, 0.5f, 1.25f},
    {10, "OBSTACLE/SpeedBreaker.png", kHazard, Shape::Box, 0.3125f, 0.3125f},
    {11, "OBSTACLE/Fence.png", kHazard, Shape::Box, 0.625f, 2.8125f},
    {12, "OBSTACLE/Barrier.png", kHazard, Shape::Box, 0.625f, 0.625f},
    {13, "OBSTACLE/Lark.png", kHazard, Shape::Box, 0.625f, 1.5f},
    {14, "OBSTACLE/SpotDead.png", kHazard, Shape::Box, 1.25f, 1.25f},
    {15, "OBSTACLE/Thorns.png", kSpecial, Shape::Box, 0.25f, 1.0f},
    {16, "OBSTACLE/Bridge.png", kHazard, Shape::Edge, 324.0f, 0.0f},
    {17, "OBSTACLE/Subway.png", kSpecial, Shape::Box, 1.25f, 0.4375f},
    {18, "OBSTACLE/Subway.png", kSpecial, Shape::Box, 1.25f, 0.4375f},
    {19, "OBSTACLE/SpeedBooster.png", kSpecial, Shape::Box, 0.4375f, 1.5625f},
    {20, "OBSTACLE/SpeedReducer.png", kSpecial, Shape::Box, 0.4375f, 1.5625f},
    {21, "OBSTACLE/BlueMatrix.png", kSpecial, Shape::Box, 1.25f, 0.3125f},
    {22, "OBSTACLE/PinkMatrix.png", kSpecial, Shape::Box, 1.25f, 0.3125f},
    {23, "OBSTACLE/PurpleMatrix.png", kSpecial, Shape::Box, 1.25f, 0.3125f},
    {24, "OBSTACLE/BlurBarDark.png", kSpecial, Shape::Box, 0.1875f, 0.1875f},
    {25, "OBSTACLE/PinkBarLight.png", kSpecial, Shape::Box, 0.1875f, 0.1875f},
    {26, "OBSTACLE/PurpleBarDark.png", kSpecial, Shape::Box, 0.1875f, 0.1875f},
    {27, "ASSET_OBSTACLE/CheckPointEnable.png", kSpecial, Shape::Box, 1.5625f, 0.125f},
    {28, "OBSTACLE/RhuthymBar1.png", kSpecial, Shape::Box, 1.0f, 0.25f},
    {29, "OBSTACLE/RhuthymBar2.png", kSpecial, Shape::Box, 1.0f, 0.25f},
    {30, "OBSTACLE/Magnet.png", kSpecial, Shape::Box, 1.875f, 0.125f},
    {31, "OBSTACLE/Collectable1.png", kPickup, Shape::Box, 0.1875f, 0.1875f},
    {32, "OBSTACLE/Collectable2.png", kPickup, Shape::Box, 0.1875f, 0.1875f},
    {33, "OBSTACLE/Bonus.png", kSpecial, Shape::Box, 0.3125f, 0.3125f},
    {34, "OBSTACLE/Extrapoints.png", kSpecial, Shape::Box, 1.875f, 0.125f},
    {35, "OBSTACLE/x2.png", kSpecial, Shape::Box, 1.875f, 0.125f},
    {36, "OBSTACLE/x4.png", kSpecial, Shape::Box, 1.875f, 0.125f},
    {37, "OBSTACLE/10.png", kPickup, Shape::Box, 0.3125f, 0.3125f},
    {38, "OBSTACLE/20.png", kPickup, Shape::Box, 0.3125f, 0.3125f},
    {42, "OBSTACLE/Life1.png", kSpecial, Shape::Box, 0.3125f, 0.3125f},
    {43, "OBSTACLE/Life.png", kSpecial, Shape::Box, 1.875f, 0.125f},
    {44, "ASSET_OBSTACLE/StarBlurMatrix.png", kSpecial, Shape::Box, 0.9375f, 0.1875f},
    {45, "ASSET_OBSTACLE/StarPinkMatrix.png", kSpecial, Shape::Box, 0.9375f, 0.1875f},
    {46, "ASSET_OBSTACLE/StarPurpleMatrix.png", kSpecial, Shape::Box, 0.9375f, 0.1875f},
    {47, "ASSET_OBSTACLE/BluePaintStation.png", kSpecial, Shape::Box, 1.5625f, 0.125f},
    {48, "ASSET_OBSTACLE/PurplePaintStation.png", kSpecial, Shape::Box, 1.5625f, 0.125f},
    {49, "OBSTACLE/MonsterEye.png", kSpecial, Shape::Box, 0.4375f, 0.4375f},
    {50, "ASSET_OBSTACLE/Booster.png", kSpecial, Shape::Box, 1.5625f, 0.125f},
    {51, "ASSET_OBSTACLE/Shield.png", kSpecial, Shape::Box, 1.5625f, 0.125f},
    {52, "ASSET_OBSTACLE/x6.png", kSpecial, Shape::Box, 1.875f, 0.125f},
    {53, "ASSET_OBSTACLE/x8.png", kSpecial, Shape::Box, 1.875f, 0.125f},
    {54, "ASSET_OBSTACLE/DragonPower.png", kSpecial, Shape::Box, 0.625f, 0.625f},
}};

const Kind* findKind(int type) {
    const auto* it = std::find_if(kCatalogue.begin(), kCatalogue.end(),
                                  [type](const Kind& kind) { return kind.type == type; });
    return it == kCatalogue.end() ? nullptr : it;
}

// The 10 and 20 tokens have a left-hand and a right-hand picture.
const char* tokenPicture(int type, float x) {
    const bool left = x <= 160.0f;
    if (type == 37) return left ? "OBSTACLE/10.png" : "OBSTACLE/10copy.png";
    return left ? "OBSTACLE/20.png" : "OBSTACLE/20copy.png";
}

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

constexpr std::uint8_t kThornsOpacity = 100;
constexpr float kRhythmPressedScale = 0.5f;

void playEffectIf(bool soundOn, const char* file) {
    if (soundOn) engine::AudioEngine::getInstance()->playEffect(file, false, 1.0f, 0.0f, 1.0f);
}

}  // namespace

bool Obstacle::isKnownType(int type) {
    return findKind(type) != nullptr;
}

bool Obstacle::isDormantType(int type) {
    return type == 15 || (type >= 24 && type <= 26);
}

bool Obstacle::isMatrixType(int type) {
    return (type >= 21 && type <= 23) || (type >= 44 && type <= 46);
}

Obstacle::Obstacle(GameLayer* gameLayer, Vec2 position, int type, int flip)
    : m_gameLayer(gameLayer),
      m_type(type),
      m_flip(flip),
      m_world(gameLayer ? gameLayer->GetWorld() : nullptr),
      m_position(position),
      m_isSoundOn(engine::SettingsStore::getInstance()->getBoolForKey("sound", true)) {
    create_Obstacle();
}

Obstacle::~Obstacle() {
    destroyObstacle();
}

bool Obstacle::isDormant() const {
    return isDormantType(m_type);
}

void Obstacle::create_Obstacle() {
    const Kind* kind = findKind(m_type);
    // The manager never builds an unknown type; one built directly stays an empty hazard.
    if (!kind || !m_gameLayer) return;
    m_obstacleClass = kind->obstacleClass;
    const bool isToken = m_type == 37 || m_type == 38;
    m_obstacleSprite = engine::Sprite::create(isToken ? tokenPicture(m_type, m_position.x) : kind->picture);
    if (m_type == 15) m_obstacleSprite->setOpacity(kThornsOpacity);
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
    m_bodyDef.userData.pointer = reinterpret_cast<std::uintptr_t>(static_cast<engine::Ref*>(this));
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

void Obstacle::forgetLinksTo(const Obstacle* gone) {
    if (m_linkedObstacle == gone) m_linkedObstacle = nullptr;
    std::erase(m_wakeGroup, gone);
}

void Obstacle::forgetAllLinks() {
    m_linkedObstacle = nullptr;
    m_wakeGroup.clear();
}

void Obstacle::onBeginTouchObstacle() {
    if (m_type == 27) {
        engine::SettingsStore::getInstance()->setBoolForKey("isCheck_PointCrossed", true);
        m_checkpointPosition = get_ObstacleSpritePosition();
        if (m_gameLayer) m_gameLayer->setPlayerPositionWithCheckPoint(m_checkpointPosition);
    } else if (m_type == 28 || m_type == 29) {
        if (m_obstacleSprite) m_obstacleSprite->setScale(kRhythmPressedScale);
        playEffectIf(m_isSoundOn, m_gameLayer ? m_gameLayer->nextRhythmNote() : "sfx_piano.mp3");
    } else if (m_type == 30) {
        m_removeFlag = true;
        if (m_gameLayer) m_gameLayer->setBoolMagnet(true);
    } else if ((m_type >= 19 && m_type <= 26) || (m_type >= 31 && m_type <= 46) || m_type == 49 ||
               (m_type >= 52 && m_type <= 54)) {
        m_removeFlag = true;
    }
}

void Obstacle::onEndTouchObstacle() {
    if (!m_obstacleSprite) return;
    if (m_type == 27) {
        m_obstacleSprite->setTexture("ASSET_OBSTACLE/CheckPointCrossed.png");
    } else if (m_type == 28 || m_type == 29) {
        m_obstacleSprite->setScale(1.0f);
    }
}
