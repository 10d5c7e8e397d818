// Rules of play that must hold whatever a level holds or however fast frames
// come: a crash fall ends the attempt, a subway takes the car once, the dragon
// flight keeps its own time, the world keeps its speed at any frame rate,
// tokens score and a car that stops climbing is lost.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "GameLayer.h"
#include "GameScene.h"
#include "Obstacle.h"
#include "ObstacleManager.h"
#include "Player.h"
#include "engine/director.h"
#include "engine/log.h"
#include "engine/settings.h"
#include "engine/sprite.h"

using namespace engine;

namespace {

constexpr int kCrashAfterSlowDown = 2070;
constexpr int kEntranceWithoutExit = 2080;
constexpr int kExitLeftBehind = 2081;
constexpr int kDragon = 2090;
constexpr int kTokens = 2130;
constexpr int kWedged = 2167;
constexpr int kSubwayUp = 2168;
constexpr int kPlainTrack = 801;
constexpr int kLongTrack = 2100;

class PlayRulesTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        auto* settings = SettingsStore::getInstance();
        settings->setBoolForKey("sound", true);
        settings->setIntegerForKey("Level", 1);
        settings->setIntegerForKey("TotalScore", 0);
        setLogSink([this](LogLevel level, const std::string& line) {
            if (level >= LogLevel::Warning) warnings.push_back(line);
            lines.push_back(line);
        });
        setMinimumLogLevel(LogLevel::Debug);  // the subway's "index=" line is a debug line
    }
    void TearDown() override {
        setLogSink({});
        GameTest::TearDown();
    }
    GameLayer* play(int level) {
        scene = new GameScene();
        Director::getInstance()->runWithScene(scene);
        scene->release();
        scene->onLoadLevel(level);
        return layer();
    }
    GameLayer* layer() const { return scene->getGameLayer(); }
    Player* car() const { return layer()->getPlayer(); }
    b2Body* body() const { return car()->getPlayerBody(); }
    // The crash fall: the contact router no longer sees the car.
    bool falling() const { return body() && body()->GetUserData().pointer == 0; }
    bool ended() const { return layer()->isFailedPopupShown() || layer()->isCompletePopupShown(); }
    void frame(float dt) { Director::getInstance()->mainLoop(dt); }
    template <typename Condition>
    int framesUntil(Condition condition, int limit = 3000) {
        for (int i = 1; i <= limit; ++i) {
            frames(1);
            if (condition()) return i;
        }
        return -1;
    }
    std::size_t linesWith(const std::string& text) const {
        std::size_t n = 0;
        for (const std::string& line : lines) n += line.find(text) != std::string::npos;
        return n;
    }

    GameScene* scene = nullptr;
    std::vector<std::string> warnings;
    std::vector<std::string> lines;
};

// A crash met during a slow-down: the slow-down runs out during the fall.
TEST_F(PlayRulesTest, ACrashFallIsFinalWhateverRunsOutOrOpensTheTapsMeanwhile) {
    play(kCrashAfterSlowDown);
    ASSERT_GT(framesUntil([&] { return car()->m_isSlowingDown; }), 0);
    ASSERT_GT(framesUntil([&] { return falling(); }, 30), 0);
    EXPECT_TRUE(car()->m_isSlowingDown);  // met while it still runs
    float lastSpeed = body()->GetLinearVelocity().y;
    bool paused = false;
    while (body() && !ended()) {
        frames(1);
        if (!body()) break;
        if (!paused) {
            EXPECT_FALSE(layer()->isTouchEnable()) << "the taps opened during the fall";
        }
        EXPECT_LT(body()->GetLinearVelocity().y, lastSpeed) << "the climb came back";
        lastSpeed = body()->GetLinearVelocity().y;
        if (!paused && !car()->m_isSlowingDown) {
            // A pause and a resume open the tap gate again; a tap still turns nothing round.
            paused = true;
            layer()->onPause(nullptr);
            layer()->onResumeLevel(nullptr);
            tap({384.0f, 512.0f});
            EXPECT_EQ(layer()->GetWorld()->GetGravity(), b2Vec2(0.0f, -70.0f));
            lastSpeed = body()->GetLinearVelocity().y;
        }
    }
    EXPECT_TRUE(paused);
    EXPECT_TRUE(layer()->isFailedPopupShown());
    EXPECT_FALSE(layer()->isCompletePopupShown());  // the fall rose past the finish test's line
    EXPECT_EQ(layer()->getLives(), 2);
}

TEST_F(PlayRulesTest, ASpeedUpTakenWithTheCrashNeitherSpeedsTheFallNorClimbsAgain) {
    play(kPlainTrack);
    ASSERT_GT(
        framesUntil([&] { return body()->GetType() == b2_dynamicBody && body()->GetLinearVelocity().y > 0; }),
        0);
    car()->m_isCrashed = true;
    car()->m_isSpeedingUp = true;  // both touched in one step
    frames(1);
    ASSERT_TRUE(falling());
    float lastSpeed = body()->GetLinearVelocity().y;
    while (body()) {
        frames(1);
        if (!body()) break;
        EXPECT_LT(body()->GetLinearVelocity().y, lastSpeed);
        lastSpeed = body()->GetLinearVelocity().y;
    }
    EXPECT_FALSE(car()->m_isSpeedingUp);
    EXPECT_TRUE(layer()->isFailedPopupShown());
}

// Both used to send the car round the same entrance for ever.
TEST_F(PlayRulesTest, ASubwayWithoutAUsableExitTakesTheCarOnceAndLetsItClimbOn) {
    const struct {
        int level;
        const char* warning;  // what the loader says, if anything
    } cases[] = {
        {kEntranceWithoutExit, "LevelData2080.xml: line 6: a subway entrance (17) without its exit (18)"},
        {kExitLeftBehind, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        if (Director::getInstance()->getRunningScene()) {
            Director::getInstance()->reset();
            Director::getInstance()->setBackend(std::make_unique<HeadlessBackend>());
        }
        warnings.clear();
        lines.clear();
        play(c.level);
        if (c.warning) {
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
        } else {
            EXPECT_TRUE(warnings.empty());
        }
        const int toEnd = framesUntil([&] { return ended(); }, 60 * 30);
        ASSERT_GT(toEnd, 0);
        EXPECT_TRUE(layer()->isCompletePopupShown());
        EXPECT_EQ(linesWith("index="), 1u);  // one ride
    }
}

TEST_F(PlayRulesTest, TheDragonFlightTakesItsPathsOwnTimeAndMovesTheCarEveryFrame) {
    play(kDragon);
    ASSERT_GT(framesUntil([&] { return car()->m_isDragonFlying; }), 0);
    // Each segment is a move and then a turn, each over its length at 1800 points a second.
    double pathSeconds = 0.0;
    const std::vector<Vec2> path = car()->m_dragonPath;
    for (std::size_t i = 0; i + 1 < path.size(); ++i)
        pathSeconds += 2.0 * static_cast<double>(path[i].distance(path[i + 1])) / 1800.0;
    EXPECT_NEAR(pathSeconds, 8.9, 0.05);
    int flying = 1;  // the frame of the pickup moved it already
    Vec2 last = car()->getPlayerSprite()->getPosition();
    while (car()->m_isDragonFlying && flying < 60 * 30) {
        frames(1);
        ++flying;
        const Vec2 now = car()->getPlayerSprite()->getPosition();
        // All but the frame of the last segment's turn, which ends the flight.
        if (car()->m_isDragonFlying) {
            EXPECT_NE(now, last) << "frame " << flying << " of the flight";
        }
        last = now;
    }
    EXPECT_NEAR(flying / 60.0, pathSeconds, 2.0 / 60.0);
    EXPECT_NEAR(last.y - path.front().y, path.back().y - path.front().y, 1.0f);
    frames(30);
    ASSERT_NE(body(), nullptr);
    EXPECT_TRUE(body()->IsEnabled());
    EXPECT_FALSE(ended());
}

TEST_F(PlayRulesTest, TheClimbTheBoosterAndTheTimersKeepTheirSpeedAtAnyFrameRate) {
    for (const float dt : {1.0f / 20.0f, 1.0f / 60.0f, 1.0f / 144.0f, 0.2f}) {
        SCOPED_TRACE(dt);
        const double seconds = dt;
        if (Director::getInstance()->getRunningScene()) {
            Director::getInstance()->reset();
            Director::getInstance()->setBackend(std::make_unique<HeadlessBackend>());
        }
        play(kLongTrack);
        frame(dt);  // the first frame after the load has no time
        double t = 0.0;
        while (!(body()->GetType() == b2_dynamicBody && body()->GetLinearVelocity().y > 0.0f)) {
            frame(dt);
            t += seconds;
        }
        EXPECT_NEAR(t, 1.15, 0.02 + seconds);  // the countdown and the first fall to the wall
        const float y0 = layer()->getPlayerPosition().y;
        const int second = static_cast<int>(std::lround(1.0 / seconds));
        for (int i = 0; i < second; ++i) frame(dt);
        EXPECT_NEAR(layer()->getPlayerPosition().y - y0, 896.0f * second * dt, 1.0f);
        car()->m_isShielded = car()->m_isBoosting = true;
        const float boostFrom = layer()->getPlayerPosition().y;
        int boostFrames = 0, shieldFrames = 0;
        while (car()->m_isBoosting || car()->m_isShielded) {
            frame(dt);
            boostFrames += car()->m_isBoosting;
            shieldFrames += car()->m_isShielded;
        }
        const double tolerance = seconds + 2.0 / 60.0;
        EXPECT_NEAR(boostFrames * seconds, 3.0, tolerance);
        EXPECT_NEAR(shieldFrames * seconds, 3.0, tolerance);
        // 70 m/s for three seconds, and what steps of the frame that ends it run after it.
        EXPECT_NEAR(layer()->getPlayerPosition().y - boostFrom, 70.0f * 32.0f * 3.0f,
                    70.0f * 32.0f * static_cast<float>(seconds + 1.0 / 60.0));
    }
}

TEST_F(PlayRulesTest, AFrameOfOneSixtiethOfASecondIsAlwaysOneStepAndALongOneIsBounded) {
    scene = new GameScene();  // no level: only the loop's counting
    Director::getInstance()->runWithScene(scene);
    scene->release();
    const struct {
        float dt;
        int frames;
        long long steps;
    } cases[] = {{1.0f / 60.0f, 100000, 100000},
                 {1.0f / 30.0f, 1000, 2000},
                 {1.0f / 144.0f, 1440, 600},
                 {1.0f / 20.0f, 1000, 3000},
                 {1.0f, 1, 15},
                 // A quarter second of the long frame was kept, no more, and is made up.
                 {1.0f / 60.0f, 1, 15},
                 {1.0f / 60.0f, 1, 2},
                 {1.0f / 60.0f, 1000, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dt);
        const long long before = layer()->getStepsRun();
        for (int i = 0; i < c.frames; ++i) layer()->onUpdate(c.dt);
        EXPECT_EQ(layer()->getStepsRun() - before, c.steps);
    }
}

TEST_F(PlayRulesTest, TokensScoreWhatTheyShowAndGo) {
    play(kTokens);
    const int toEnd = framesUntil([&] { return ended(); }, 60 * 10);
    ASSERT_GT(toEnd, 0);
    EXPECT_TRUE(layer()->isCompletePopupShown());
    EXPECT_EQ(layer()->getScore(), 30);
}

TEST_F(PlayRulesTest, ACarThatStopsClimbingIsLostAfterFiveSeconds) {
    play(kWedged);
    // Wedged under the cap: it no longer climbs, though it is still on the track.
    ASSERT_GT(framesUntil([&] { return body()->GetType() == b2_dynamicBody; }), 0);
    float highest = 0.0f;
    int lastClimb = 0, frame = 0;
    while (!ended() && frame < 60 * 30) {
        frames(1);
        ++frame;
        if (body() && layer()->getPlayerPosition().y > highest) {
            highest = layer()->getPlayerPosition().y;
            lastClimb = frame;
        }
    }
    ASSERT_TRUE(layer()->isFailedPopupShown());
    EXPECT_NEAR(frame - lastClimb, 5 * 60, 2);
    EXPECT_LT(highest, (600.0f - 64.0f) * 1024.0f / 480.0f);
    EXPECT_EQ(layer()->getLives(), 2);
}

TEST_F(PlayRulesTest, APauseIsNotAStop) {
    play(kPlainTrack);
    frames(120);
    layer()->onPause(nullptr);
    frames(60 * 8);
    layer()->onResumeLevel(nullptr);
    frames(60);
    EXPECT_FALSE(ended());
    ASSERT_NE(body(), nullptr);
}

// The ride's slide and the release at its end run on the car's picture: they
// hold behind the pause pop-up and go on after the resume.
TEST_F(PlayRulesTest, ASubwayRideHoldsBehindThePausePopup) {
    play(kSubwayUp);
    ASSERT_GT(framesUntil([&] { return car()->m_isTeleporting; }), 0);
    frames(10);
    layer()->onPause(nullptr);
    const Vec2 held = car()->getPlayerSprite()->getPosition();
    frames(180);
    EXPECT_TRUE(car()->m_isTeleporting) << "the ride ended behind the pause pop-up";
    EXPECT_EQ(car()->getPlayerSprite()->getPosition(), held);
    layer()->onResumeLevel(nullptr);
    const int toExit = framesUntil([&] { return !car()->m_isTeleporting; }, 120);
    EXPECT_GT(toExit, 30);  // the rest of the 1 s ride
    EXPECT_GT(framesUntil([&] { return body()->IsEnabled(); }, 10), 0);
    EXPECT_GT(body()->GetPosition().y * 32.0f, 1400.0f * 1024.0f / 480.0f - 64.0f);
}

}  // namespace
