/*
 * Plays one level through the engine's singletons and keeps the few facts the game drops once the
 * car is gone. The constructor prepares settings, search paths and backend, then launches the
 * level and takes the scene from the director. Each step queues touches, turns the main loop once,
 * then records finish, position, height and loss in that order, because the later records read the
 * earlier ones. The queries combine these records with the live game state, so they describe the
 * run as the last step left it.
 */
#include "level_run.h"

#include <memory>
#include <optional>

#include "AppDelegate.h"
#include "GameLayer.h"
#include "GameScene.h"
#include "Obstacle.h"
#include "ObstacleManager.h"
#include "Player.h"
#include "RunRecorder.h"
#include "engine/director.h"
#include "engine/files.h"
#include "engine/settings.h"
#include "headless_backend.h"

using engine::Director;

namespace levelcheck {

namespace {
// The desktop program's script touches use this id; the game does not care.
constexpr int kTouchId = 1;

void queueTouch(engine::TouchPhase phase) {
    engine::InputEvent input;
    input.kind = engine::InputEvent::Kind::Touch;
    input.phase = phase;
    input.touchId = kTouchId;
    input.location = kTapPoint;
    Director::getInstance()->queueInput(input);
}

// The faces of the classic track: a car between them is on it.
constexpr float kLeftFace = 94.8f;
constexpr float kRightFace = 673.2f;
constexpr float kPointsPerMetre = 32.0f;

// What a touch crashes the car on (the thorns too, though their class is special).
bool isHazard(const Obstacle* obstacle) {
    // A missing obstacle, or one without a kind, counts as harmless.
    return obstacle && obstacle->getKind() && obstacle->getKind()->effect == ObstacleEffect::Hazard;
}

// The lowest edge of the hazards the car touches, or nothing.
std::optional<float> touchedHazardBottom(b2Body* car) {
    std::optional<float> lowest;
    for (b2ContactEdge* edge = car->GetContactList(); edge; edge = edge->next) {
        // Box2D lists a contact as soon as the bounding boxes overlap, so near misses have to be
        // dropped here.
        if (!edge->contact->IsTouching()) continue;
        // The car can be either side of a contact; the other side is the obstacle.
        b2Fixture* fixture = edge->contact->GetFixtureA()->GetBody() == car ? edge->contact->GetFixtureB()
                                                                            : edge->contact->GetFixtureA();
        const BodyOwner* owner = BodyOwner::of(*fixture->GetBody());
        if (!owner || !isHazard(owner->obstacle())) continue;
        // Box2D works in metres: a lower edge at 20 m becomes 640 points.
        const float bottom = fixture->GetAABB(0).lowerBound.y * kPointsPerMetre;
        if (!lowest || bottom < *lowest) lowest = bottom;
    }
    return lowest;
}
}  // namespace

LevelRun::LevelRun(const RunSetup& setup, int level) {
    // A checked run keeps no replays: writing one at every try's end cost as much as the try's frames.
    RunRecorder::setSavingEnabled(false);
    engine::SettingsStore::getInstance()->setDirectory(setup.settingsDir);
    engine::FileUtils::getInstance()->setSearchPaths(setup.searchPaths);
    Director* director = Director::getInstance();
    director->setBackend(std::make_unique<engine::HeadlessBackend>());
    m_app = std::make_unique<AppDelegate>();
    m_app->launchIntoLevel(level);
    m_scene = static_cast<GameScene*>(director->getRunningScene());
    // Seeded here so that both hold the start position before the first step.
    m_lastCar = layer()->getPlayerPosition();
    m_lastOnTrackY = m_lastCar.y;
}

LevelRun::~LevelRun() {
    // The director goes first, and the scene it owns with it; m_scene must not be used after this.
    Director::getInstance()->reset();
    m_app.reset();
}

GameLayer* LevelRun::layer() const {
    return m_scene->getGameLayer();
}

void LevelRun::step(bool tap) {
    // The end of the old touch is queued before a new beginning, since both share one id: taps in
    // frames 10 and 11 reach frame 11 as Ended, then Began.
    if (m_tapEndsNext) queueTouch(engine::TouchPhase::Ended);
    if (tap) queueTouch(engine::TouchPhase::Began);
    m_tapEndsNext = tap;
    Director::getInstance()->mainLoop(kFrameSeconds);
    ++m_frame;
    // Latched before standing() is asked below, so a finish outranks a loss in the same frame.
    if (layer()->isCompletePopupShown()) m_finished = true;
    b2Body* body = layer()->getPlayer()->getPlayerBody();
    if (body) m_lastCar = layer()->getPlayerPosition();
    m_carHeights.push_back(m_lastCar.y);
    // Taken only in the first lost frame, while the contacts that caused the loss can still be
    // read. m_lastOnTrackY still comes from an earlier frame here.
    if (!m_lost && standing() == Standing::Lost) {
        m_lost = true;
        const std::optional<float> hazard = body ? touchedHazardBottom(body) : std::nullopt;
        m_threatY = hazard ? *hazard : m_lastOnTrackY;
    }
    if (body && m_lastCar.x > kLeftFace && m_lastCar.x < kRightFace) m_lastOnTrackY = m_lastCar.y;
}

// With 660 points visible above the car, y = 1000 first shows in the first frame that left the car
// at 340 or higher.
int LevelRun::firstFrameShowing(float y) const {
    for (std::size_t f = 0; f < m_carHeights.size(); ++f)
        if (m_carHeights[f] + kSeenAboveCar >= y) return static_cast<int>(f);
    return m_frame;
}

Standing LevelRun::standing() const {
    if (m_finished) return Standing::Finished;
    const GameLayer* gameLayer = layer();
    const Player* car = gameLayer->getPlayer();
    b2Body* body = car->getPlayerBody();
    // A crash is lost from the moment it is recorded: the fall only plays it out.
    if (gameLayer->isFailedPopupShown() || !body || car->m_isCrashed || body->GetUserData().pointer == 0)
        return Standing::Lost;
    return Standing::Playing;
}

// Position and speed may differ by a small rounding margin; gravity, obstacle count and flags must
// be equal.
bool RunSignature::matches(const RunSignature& o) const {
    constexpr float kPoints = 0.01f;
    constexpr float kSpeed = 1e-4f;
    const auto near = [](float a, float b, float tolerance) {
        return a - b <= tolerance && b - a <= tolerance;
    };
    return near(x, o.x, kPoints) && near(y, o.y, kPoints) && near(vx, o.vx, kSpeed) &&
           near(vy, o.vy, kSpeed) && gravityX == o.gravityX && obstacles == o.obstacles && flags == o.flags;
}

RunSignature LevelRun::signature() const {
    RunSignature s;
    const GameLayer* gameLayer = layer();
    const Player* car = gameLayer->getPlayer();
    s.x = m_lastCar.x;
    s.y = m_lastCar.y;
    // Without a body the speeds stay 0 and the position is the last one seen.
    if (const b2Body* body = car->getPlayerBody()) {
        s.vx = body->GetLinearVelocity().x;
        s.vy = body->GetLinearVelocity().y;
    }
    s.gravityX = gameLayer->GetWorld()->GetGravity().x;
    s.obstacles = gameLayer->getObstacleManagerPointer()->getObstacleCount();
    const bool states[] = {
        car->m_isCrashed,     car->m_isBoosting,   car->m_isShielded,    car->m_isDragonFlying,
        car->m_isTeleporting, car->m_isSpeedingUp, car->m_isSlowingDown, gameLayer->getIsMagnetTouched()};
    // One bit per state in list order: crashed and shielded together give 1 + 4 = 5. The sizeof
    // serves as the element count because a bool is one byte.
    for (unsigned i = 0; i < sizeof states; ++i) s.flags |= states[i] ? 1u << i : 0u;
    return s;
}

int LevelRun::score() const {
    return layer()->getScore();
}

}  // namespace levelcheck
