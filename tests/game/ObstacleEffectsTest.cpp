// What touching each kind of obstacle does: to the car, the score, the lives,
// the sounds and the obstacle itself; and, on small levels, the same rules
// reached through real contacts as the car climbs.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <optional>

#include "ObstacleFixture.h"
#include "engine/particles.h"

using namespace engine;

namespace {

constexpr const char* kPower = "sfx_powerCollection.mp3";
constexpr const char* kPoints = "sfx_points.mp3";
constexpr const char* kPiano = "sfx_piano.mp3";
const Vec2 kCarAt{200.0f, 640.0f};

class ObstacleEffectsTest : public ObstacleFixture {
  protected:
    void SetUp() override {
        ObstacleFixture::SetUp();
        putCarAt(kCarAt);
        trace.clear();
    }
    // Lets one loop touch many obstacles with the same car: a crash left set would mute the next
    // crash, and a shield left set would ignore it. Timers, the teleport and the wake targets are
    // not reset.
    void resetCar() {
        car->m_isCrashed = car->m_isBoosting = car->m_isShielded = false;
        car->m_isSpeedingUp = car->m_isSlowingDown = false;
    }
    // setUpScore() adds to the score, so the difference is passed: going from 300 to 1200 adds
    // 900. That difference must fit an int.
    void setScore(int score) { layer->setUpScore(score - layer->getScore()); }
    static void setTotalScore(int total) {
        SettingsStore::getInstance()->setIntegerForKey("TotalScore", total);
    }
    std::vector<Node*> childrenNamed(const std::string& picture) const {
        std::vector<Node*> found;
        for (Node* child : layer->getChildren()) {
            auto* sprite = dynamic_cast<Sprite*>(child);
            if (sprite && sprite->getTexture() && sprite->getTexture()->getPath() == picture)
                found.push_back(child);
        }
        return found;
    }
    std::vector<ParticleSystem*> particles() const {
        std::vector<ParticleSystem*> found;
        for (Node* child : layer->getChildren()) {
            if (auto* system = dynamic_cast<ParticleSystem*>(child)) found.push_back(system);
        }
        return found;
    }
    // Plays until the car has finished a teleport (at most two seconds).
    void playUntilTeleported() {
        // Waits on both fields, so the car has arrived only when the flag is down and the exit
        // pointer is empty. The bound of 120 plays lets a teleport that never ends fail the
        // caller's checks instead of hanging the test.
        for (int i = 0; i < 120 && (car->m_isTeleporting || car->m_endObstacle); ++i) play();
    }
};

TEST_F(ObstacleEffectsTest, HazardsCrashTheCarWithACrashAtTheImpactAndStay) {
    std::vector<Obstacle*> hazards;
    for (int type = 1; type <= 16; ++type) hazards.push_back(place(type, {600.0f, 900.0f}));
    // Numbers outside the table count as hazards too, should such an obstacle exist.
    RefPtr<Obstacle> zero = new Obstacle(layer, {600.0f, 900.0f}, 0, 0);
    RefPtr<Obstacle> high = new Obstacle(layer, {600.0f, 900.0f}, 55, 0);
    zero->release();
    high->release();
    hazards.push_back(zero.get());
    hazards.push_back(high.get());
    for (Obstacle* hazard : hazards) {
        SCOPED_TRACE(hazard->getObstacleType());
        resetCar();
        touch(hazard);
        EXPECT_TRUE(car->m_isCrashed);
        EXPECT_FALSE(hazard->Remove());
        touch(hazard);  // a second contact of the same crash is not heard again
    }
    // One crash for each of the 18 hazards, types 1 to 16 plus 0 and 55, although each was touched
    // twice.
    EXPECT_EQ(effectsPlayed(), std::vector<std::string>(hazards.size(), "sfx_crash.mp3"));
    EXPECT_EQ(layer->getScore(), 0);
}

struct TouchCase {
    int type;
    const char* sound;  // null for none
    bool usedUp;
    int points;
    int lives;
    bool Player::*state;  // the car state it sets, if any
};

TEST_F(ObstacleEffectsTest, PickupsAndPowerUpsScoreSoundAndSetTheCarsStates) {
    const TouchCase cases[] = {
        {18, nullptr, false, 0, 0, nullptr},
        {19, kPower, true, 0, 0, &Player::m_isSpeedingUp},
        {20, kPower, true, 0, 0, &Player::m_isSlowingDown},
        {21, kPower, true, 0, 0, nullptr},
        {23, kPower, true, 0, 0, nullptr},
        {46, kPower, true, 0, 0, nullptr},
        {24, kPoints, true, 5, 0, nullptr},
        {26, kPoints, true, 5, 0, nullptr},
        {31, kPoints, true, 5, 0, nullptr},
        {32, kPoints, true, 5, 0, nullptr},
        {30, kPower, true, 0, 0, nullptr},
        {33, kPower, true, 300, 0, nullptr},
        {34, kPower, true, 150, 0, nullptr},
        {37, kPoints, true, 10, 0, nullptr},  // the tokens are worth what they show
        {38, kPoints, true, 20, 0, nullptr},
        {42, kPower, true, 0, 1, nullptr},
        {43, kPower, true, 0, 1, nullptr},
        {50, kPower, false, 0, 0, &Player::m_isBoosting},
        {51, kPower, false, 0, 0, &Player::m_isShielded},
    };
    for (const TouchCase& c : cases) {
        SCOPED_TRACE(c.type);
        resetCar();
        trace.clear();
        Obstacle* obstacle = place(c.type, {600.0f, 900.0f});
        // Score and lives add up over the rows, so each row is measured from its own start.
        // Remove() only tells that an obstacle is marked as used up; it leaves the manager's list
        // in a later play().
        const int score = layer->getScore(), lives = layer->getLives();
        touch(obstacle);
        EXPECT_EQ(effectsPlayed(), c.sound ? std::vector<std::string>{c.sound} : std::vector<std::string>{});
        EXPECT_EQ(obstacle->Remove(), c.usedUp);
        EXPECT_EQ(layer->getScore() - score, c.points);
        EXPECT_EQ(layer->getLives() - lives, c.lives);
        if (c.state) {
            EXPECT_TRUE(car->*c.state);
        }
        EXPECT_FALSE(car->m_isCrashed);
    }
}

// Two switches are involved: pick-up sounds follow the car's m_isSoundOn, while a bar follows the
// "sound" setting, which is why bar 28 is placed before that setting changes and bar 29 after it.
// Each half turns one switch off and leaves the other on.
TEST_F(ObstacleEffectsTest, EachSoundFollowsItsOwnersSwitch) {
    Obstacle* bar = place(28, {600.0f, 900.0f});  // built while "sound" is on
    car->m_isSoundOn = false;
    touch(place(19, {600.0f, 900.0f}));
    touch(place(31, {600.0f, 900.0f}));
    touch(bar);
    EXPECT_EQ(effectsPlayed(), std::vector<std::string>{kPiano});

    trace.clear();
    car->m_isSoundOn = true;
    SettingsStore::getInstance()->setBoolForKey("sound", false);
    touch(place(29, {600.0f, 900.0f}));
    touch(place(33, {600.0f, 900.0f}));
    EXPECT_EQ(effectsPlayed(), std::vector<std::string>{kPower});
}

// The points added are (score - TotalScore) times a number for the type: 1 for 35, 3 for 36, 5 for
// 52 and 7 for 53. With 1200 points and a total of 1000, type 53 adds 200 * 7 = 1400; with a total
// of 1200 nothing has been won, so nothing is added.
TEST_F(ObstacleEffectsTest, MultipliersMultiplyThePointsWonSinceTheLevelBegan) {
    const struct {
        int type;
        int total;
        int added;
    } cases[] = {
        {35, 0, 1200},   {36, 0, 3600},    {52, 0, 6000},    {53, 0, 8400}, {35, 1000, 200},
        {36, 1000, 600}, {52, 1000, 1000}, {53, 1000, 1400}, {35, 1200, 0}, {53, 1200, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " over " << c.total);
        trace.clear();
        setScore(1200);
        setTotalScore(c.total);
        Obstacle* multiplier = place(c.type, {600.0f, 900.0f});
        touch(multiplier);
        EXPECT_EQ(layer->getScore() - 1200, c.added);
        EXPECT_TRUE(multiplier->Remove());
        EXPECT_EQ(effectsPlayed(), std::vector<std::string>{kPower});
    }
}

TEST_F(ObstacleEffectsTest, AMultiplierNeverWrapsTheScore) {
    setTotalScore(0);
    // The points won, 1073741823, times 7 go far past INT_MAX, so the score must stop there.
    setScore(INT_MAX / 2);
    touch(place(53, {600.0f, 900.0f}));
    EXPECT_EQ(layer->getScore(), INT_MAX);
    setTotalScore(INT_MAX);
    setScore(0);
    // Reached in two steps, because going straight from INT_MAX to -1000 would need a difference
    // below INT_MIN. The points won are then -1000 - INT_MAX = -2147484647, already too low for an
    // int before they are multiplied, and the score must stop at INT_MIN.
    setScore(-1000);
    touch(place(53, {600.0f, 900.0f}));
    EXPECT_EQ(layer->getScore(), INT_MIN);
}

TEST_F(ObstacleEffectsTest, ACheckpointMovesTheRestartAndShowsItWasCrossedOnceLeft) {
    Obstacle* checkpoint = place(27, {600.0f, 3000.0f});
    touch(checkpoint);
    EXPECT_TRUE(SettingsStore::getInstance()->getBoolForKey("isCheck_PointCrossed"));
    EXPECT_EQ(layer->getStartPosition(), Vec2(600.0f, 3000.0f));
    EXPECT_EQ(checkpoint->getCheckpointPosition(), Vec2(600.0f, 3000.0f));
    EXPECT_EQ(pictureOf(checkpoint), "ASSET_OBSTACLE/CheckPointEnable.png");
    untouch(checkpoint);
    EXPECT_EQ(pictureOf(checkpoint), "ASSET_OBSTACLE/CheckPointCrossed.png");

    // It stays, and counts again on the next touch.
    layer->setPlayerPositionWithCheckPoint({384.0f, 277.3333f});
    // The restart was moved away just before, so finding it back at the checkpoint proves that
    // this touch set it.
    touch(checkpoint);
    EXPECT_EQ(layer->getStartPosition(), Vec2(600.0f, 3000.0f));
    EXPECT_FALSE(checkpoint->Remove());
    EXPECT_TRUE(effectsPlayed().empty());
}

// The bars of a level play a melody, one note each touch, whichever of the two bars it is.
TEST_F(ObstacleEffectsTest, RhythmBarsShrinkAndPlayTheNextNoteOfTheMelodyEveryTime) {
    // The place in the melody runs on from bar to bar and is not reset by clearing the trace: type
    // 28 plays notes one and two, type 29 notes three and four, hence the index type - 28 below.
    const std::vector<std::string> melody[] = {{kPiano, "sfx_piano_G5.mp3"},
                                               {"sfx_piano_A5.mp3", "sfx_piano_G5.mp3"}};
    for (int type : {28, 29}) {
        SCOPED_TRACE(type);
        trace.clear();
        Obstacle* bar = place(type, {600.0f, 900.0f});
        for (int round = 0; round < 2; ++round) {
            touch(bar);
            EXPECT_FLOAT_EQ(bar->getObstacleSprite()->getScale(), 0.5f);
            untouch(bar);
            EXPECT_FLOAT_EQ(bar->getObstacleSprite()->getScale(), 1.0f);
        }
        EXPECT_EQ(effectsPlayed(), melody[type - 28]);
        EXPECT_FALSE(bar->Remove());
    }
}

TEST_F(ObstacleEffectsTest, APaintStationPaintsTheCarAndASecondBurstReplacesTheFirst) {
    Obstacle* blue = place(47, {600.0f, 900.0f});
    touch(blue);
    EXPECT_EQ(pictureOf(blue), "ASSET_OBSTACLE/PaintStationDisable.png");
    EXPECT_EQ(car->getPlayerSprite()->getTexture()->getPath(), "ASSET_OBSTACLE/BlueCar.png");
    ASSERT_EQ(particles().size(), 1u);
    const ParticleSystem* first = particles().front();
    touch(blue);
    ASSERT_EQ(particles().size(), 1u);
    EXPECT_NE(particles().front(), first);
    EXPECT_FALSE(blue->Remove());

    Obstacle* purple = place(48, {600.0f, 900.0f});
    // A station of the other colour replaces the burst too, so the count stays at one. The blue
    // station still worked when touched again, which gives three sounds for three touches.
    touch(purple);
    EXPECT_EQ(pictureOf(purple), "ASSET_OBSTACLE/PaintStationDisable.png");
    EXPECT_EQ(car->getPlayerSprite()->getTexture()->getPath(), "ASSET_OBSTACLE/PurpleCar.png");
    EXPECT_EQ(particles().size(), 1u);
    EXPECT_EQ(effectsPlayed(), (std::vector<std::string>{kPower, kPower, kPower}));
}

TEST_F(ObstacleEffectsTest, TheShieldIgnoresHazardsUntilItEnds) {
    Obstacle* shield = place(51, {600.0f, 900.0f});
    Obstacle* bin = place(3, {600.0f, 900.0f});
    touch(shield);
    ASSERT_NE(car->getShieldSprite(), nullptr);
    EXPECT_EQ(car->getShieldSprite()->getPosition(), kCarAt + Vec2(0.0f, 10.0f));
    EXPECT_FALSE(car->getShieldSprite()->isFlippedX());
    touch(bin);
    EXPECT_FALSE(car->m_isCrashed);
    // One play() is run so that anything marked as used up would be dropped; the count of two
    // shows that neither the shield nor the bin was.
    play();
    EXPECT_EQ(manager->getObstacleCount(), 2u);  // both stay

    // What the car does when the shield's three seconds are over.
    car->m_isShielded = false;
    touch(bin);
    EXPECT_TRUE(car->m_isCrashed);
    EXPECT_FALSE(shield->Remove());
}

TEST_F(ObstacleEffectsTest, ASecondShieldRenewsThePictureButNotTheTimer) {
    Obstacle* shield = place(51, {600.0f, 900.0f});
    touch(shield);
    car->m_shieldTimer = 2.0f;
    car->getPlayerBody()->SetTransform(b2Vec2(20.0f, 20.0f), 0.0f);  // x 640: the right half
    // The old picture is replaced, not joined by another, and the new one is mirrored because the
    // body now stands at 20 * 32 = 640 points.
    touch(shield);
    EXPECT_FLOAT_EQ(car->m_shieldTimer, 2.0f);
    EXPECT_EQ(childrenNamed("ASSET_OBSTACLE/ShieldEffect.png").size(), 1u);
    EXPECT_TRUE(car->getShieldSprite()->isFlippedX());
}

TEST_F(ObstacleEffectsTest, AMagnetSwitchesTheMagnetOnWithoutRestartingItsTimer) {
    touch(place(30, {600.0f, 900.0f}));
    EXPECT_TRUE(layer->getIsMagnetTouched());
    manager->setMagnetTimer(2.0f);
    Obstacle* second = place(30, {600.0f, 900.0f});
    touch(second);
    EXPECT_FLOAT_EQ(manager->getMagnetTimer(), 2.0f);
    EXPECT_TRUE(second->Remove());
}

TEST_F(ObstacleEffectsTest, TheDragonLaysASineWaveAboveTheCarAndSetsOff) {
    Obstacle* dragon = place(54, {600.0f, 900.0f});
    touch(dragon);
    EXPECT_TRUE(car->m_isDragonFlying);
    EXPECT_TRUE(dragon->Remove());
    EXPECT_EQ(effectsPlayed(), std::vector<std::string>{kPower});
    // The 361 points are 10 degrees apart, with x = 384 - 60 * sin(angle) and y = 640 + 120 *
    // angle in radians. Point 9 is at 90 degrees, so x is 324 and y about 828.5; point 360 is at
    // 3600 degrees, ten full waves, so x is 384 again and y about 8179.8. The wave is centred on x
    // 384 although the car is at x 200; only the height comes from the car.
    ASSERT_EQ(car->m_dragonPath.size(), 361u);
    EXPECT_EQ(car->m_dragonPath[0], Vec2(384.0f, 640.0f));
    const float quarter = 90.0f * 0.017453292f;
    EXPECT_NEAR(car->m_dragonPath[9].x, 324.0f, 1e-3f);
    EXPECT_FLOAT_EQ(car->m_dragonPath[9].y, 640.0f + 120.0f * quarter);
    EXPECT_NEAR(car->m_dragonPath[360].x, 384.0f, 1e-2f);
    EXPECT_FLOAT_EQ(car->m_dragonPath[360].y, 640.0f + 120.0f * (3600.0f * 0.017453292f));
    EXPECT_EQ(car->m_pathIndex, 0);
    const Vec2 before = car->getPlayerSprite()->getPosition();
    play();
    EXPECT_NE(car->getPlayerSprite()->getPosition(), before);  // off at once, with no action of its own
    EXPECT_EQ(car->getPlayerSprite()->getNumberOfRunningActions(), 0u);
}

TEST_F(ObstacleEffectsTest, TheSubwayOnTheLeftSlidesTheCarOutAndSendsItToTheExit) {
    // The bin is placed first so that the entrance has index 1 in the manager's list, the number
    // the log must show.
    place(3, {600.0f, 3000.0f});
    Obstacle* entrance = place(17, {200.0f, 700.0f});
    Obstacle* exit = place(18, {600.0f, 1500.0f});
    touch(place(51, {600.0f, 900.0f}));  // a shield, to see it mirrored too
    // Gravity starts out pointing left so that the turn can be seen: the touch reverses it from
    // -700 to 700.
    world->SetGravity(b2Vec2(-700.0f, 0.0f));
    touch(entrance);
    EXPECT_TRUE(car->m_isTeleporting);
    EXPECT_EQ(car->m_teleportTarget, Vec2(200.0f, 700.0f));
    EXPECT_EQ(car->m_endObstacle, exit);
    EXPECT_EQ(world->GetGravity(), b2Vec2(700.0f, 0.0f));
    EXPECT_TRUE(logged("index=1"));
    // The sprite now stands 100 points inwards from the entrance, 200 + 100 = 300, and is mirrored
    // because the entrance is on the left.
    EXPECT_EQ(car->getPlayerSprite()->getPosition(), Vec2(300.0f, 700.0f));
    EXPECT_TRUE(car->getPlayerSprite()->isFlippedX());
    EXPECT_TRUE(car->getShieldSprite()->isFlippedX());
    EXPECT_FALSE(entrance->Remove());

    // With gravity at zero the car does not fall away after arriving, so its body can be compared
    // with the exit's position exactly. By then the exit's own body is off while the car's is on.
    world->SetGravity(b2Vec2(0.0f, 0.0f));
    playUntilTeleported();
    EXPECT_FALSE(car->m_isTeleporting);
    EXPECT_EQ(car->getPlayerBody()->GetPosition(), exit->GetBodyPos());
    EXPECT_TRUE(car->getPlayerBody()->IsEnabled());
    EXPECT_FALSE(exit->GetObstacleBody()->IsEnabled());
}

TEST_F(ObstacleEffectsTest, TheSubwayOnTheRightSlidesTheOtherWayUnmirrored) {
    // Mirrored beforehand, so that the touch has to undo it. From x 600 the step goes the other
    // way: 600 - 100 = 500.
    car->getPlayerSprite()->setFlippedX(true);
    Obstacle* entrance = place(17, {600.0f, 700.0f});
    place(18, {200.0f, 1500.0f});
    touch(entrance);
    EXPECT_EQ(car->getPlayerSprite()->getPosition(), Vec2(500.0f, 700.0f));
    EXPECT_FALSE(car->getPlayerSprite()->isFlippedX());
    EXPECT_TRUE(logged("index=0"));
}

TEST_F(ObstacleEffectsTest, ASubwayWithoutAnExitSendsTheCarBackOntoTheEntrance) {
    Obstacle* entrance = place(17, {200.0f, 700.0f});
    play();
    touch(entrance);
    // With no exit placed the entrance serves as its own, so the pointer is not null and the
    // teleport still comes to an end.
    EXPECT_EQ(car->m_endObstacle, entrance);
    playUntilTeleported();
    EXPECT_EQ(car->getPlayerBody()->GetPosition(), entrance->GetBodyPos());
    EXPECT_FALSE(entrance->GetObstacleBody()->IsEnabled());
}

TEST_F(ObstacleEffectsTest, AnEyeWithoutALinkPlaysAndGoesWakingNothing) {
    Obstacle* eye = place(49, {600.0f, 900.0f});
    Obstacle* thorns = place(15, {600.0f, 1200.0f});  // listed after it: not its target
    // Lets the thorns take their dormant state: shown faintly at opacity 100, with their body off.
    play();
    touch(eye);
    EXPECT_EQ(car->m_wakeObstacle, nullptr);
    EXPECT_EQ(effectsPlayed(), std::vector<std::string>{kPower});
    play();
    EXPECT_EQ(manager->getObstacleCount(), 1u);
    EXPECT_FALSE(thorns->GetObstacleBody()->IsEnabled());
    EXPECT_EQ(thorns->getObstacleSprite()->getOpacity(), 100);
}

TEST_F(ObstacleEffectsTest, AnEyeWakesTheThornsListedBeforeIt) {
    Obstacle* thorns = place(15, {600.0f, 1200.0f});
    Obstacle* eye = place(49, {600.0f, 900.0f});
    play();
    EXPECT_TRUE(thorns->getObstacleSprite()->isVisible());
    EXPECT_FALSE(thorns->GetObstacleBody()->IsEnabled());
    touch(eye);
    EXPECT_EQ(car->m_wakeObstacle, thorns);
    // The touch only notes the target; the waking happens in this play(), which also clears the
    // pointer. Box2D does not allow a body to be switched on during a step, which is when contacts
    // are reported.
    play();
    EXPECT_EQ(car->m_wakeObstacle, nullptr);
    EXPECT_EQ(thorns->getObstacleSprite()->getOpacity(), 255);
    EXPECT_TRUE(thorns->GetObstacleBody()->IsEnabled());
    EXPECT_GT(thorns->getObstacleSprite()->getNumberOfRunningActions(), 0u);  // the blink
    play(10);
    EXPECT_TRUE(thorns->GetObstacleBody()->IsEnabled());
    EXPECT_TRUE(thorns->getObstacleSprite()->isVisible());
}

TEST_F(ObstacleEffectsTest, AMatrixWakesTheFiveListedBeforeIt) {
    // Placed first, so it is the sixth counting back from the matrix and must stay asleep. The
    // five after it have types 24, 25, 26, 24 and 25.
    Obstacle* sixth = place(24, {600.0f, 1000.0f});
    std::vector<Obstacle*> bars;
    for (int i = 0; i < 5; ++i)
        bars.push_back(place(24 + i % 3, {600.0f, 1100.0f + 30.0f * static_cast<float>(i)}));
    Obstacle* matrix = place(45, {600.0f, 900.0f});
    play();
    touch(matrix);
    EXPECT_EQ(car->m_wakeGroup.size(), 5u);
    EXPECT_EQ(effectsPlayed(), std::vector<std::string>{kPower});
    play();
    EXPECT_TRUE(car->m_wakeGroup.empty());
    for (Obstacle* bar : bars) {
        EXPECT_TRUE(bar->GetObstacleBody()->IsEnabled());
        EXPECT_EQ(bar->getObstacleSprite()->getOpacity(), 255);
    }
    EXPECT_FALSE(sixth->GetObstacleBody()->IsEnabled());
    EXPECT_EQ(manager->getObstacleCount(), 6u);  // the matrix is used up
}

// Whole levels: the car is released after the countdown, falls to the left
// wall and climbs it through the obstacles of the lane.
class ObstacleLevelTest : public ObstacleFixture {
  protected:
    void load(int level) {
        SettingsStore::getInstance()->setIntegerForKey("TotalScore", 0);
        layer->LoadLevel(level);
        frames(1);
    }
    // The car's height when its crash fall starts, if it starts within the given time.
    std::optional<float> crashHeight(double seconds) {
        // A frame is 1/60 second, so 12 seconds allow 720 tries. The fall has begun when the
        // body's user data is 0; a body that is gone, or time running out, gives nullopt.
        for (int i = 0; i < static_cast<int>(seconds * 60.0); ++i) {
            frames(1);
            b2Body* body = car->getPlayerBody();
            if (!body) return std::nullopt;
            if (body->GetUserData().pointer == 0) return layer->getPlayerPosition().y;
        }
        return std::nullopt;
    }
    // Level heights are on a scale of 480 and the game's points on one of 1024: 2200 becomes 2200
    // * 1024 / 480 = 4693.3.
    static float levelY(float y) { return y * 1024.0f / 480.0f; }
};

TEST_F(ObstacleLevelTest, OnlyTheHazardMetAfterTheShieldHasRunOutCrashesTheCar) {
    load(901);
    const std::optional<float> crash = crashHeight(12.0);
    ASSERT_TRUE(crash.has_value());
    // The second bin's box starts 20 points below its centre, the car 32 below its own.
    EXPECT_GT(*crash, levelY(2200.0f) - 100.0f);
    // With the bin's centre at 4693.3, contact comes about 20 + 32 = 52 points lower, near 4641,
    // well inside the 100 points allowed.
    EXPECT_LT(*crash, levelY(2200.0f));
    EXPECT_EQ(layer->getLives(), 3);
}

TEST_F(ObstacleLevelTest, DormantObstaclesAreTouchedOnlyOnceWoken) {
    load(902);
    const std::optional<float> crash = crashHeight(12.0);
    ASSERT_TRUE(crash.has_value());
    EXPECT_GT(*crash, levelY(1300.0f) - 100.0f);  // not the first Thorns, which nothing woke
    // levelY(1300) is 2773.3, so the crash must lie between 2673.3 and 2773.3. The score of 25 is
    // five bars at 5 points each.
    EXPECT_LT(*crash, levelY(1300.0f));
    EXPECT_EQ(layer->getScore(), 25);  // the five bars the matrix woke
}

TEST_F(ObstacleLevelTest, TheSubwayTakesTheCarToTheExitOnTheOtherLane) {
    load(903);
    Obstacle* exit = manager->getObstacleArray().at(1).get();
    // Stops at the first frame at or above 2133.3, or after 360 frames, so that the car is still
    // close to the exit when its x is compared.
    for (int i = 0; i < 360 && layer->getPlayerPosition().y < levelY(1000.0f); ++i) frames(1);
    EXPECT_NEAR(layer->getPlayerPosition().x, exit->get_Position().x, 1.0f);
    frames(120);  // gravity now points right: the car climbs the right wall
    // The body can be gone after a crash, so it is checked before the position. A height above
    // 2346.7 near x 641.2 then means that the car is climbing the right wall.
    ASSERT_NE(car->getPlayerBody(), nullptr);
    EXPECT_GT(layer->getPlayerPosition().y, levelY(1100.0f));
    EXPECT_NEAR(layer->getPlayerPosition().x, 641.2f, 2.0f);
    EXPECT_EQ(layer->getLives(), 3);
}

}  // namespace
