// Playing a level: the tap, the countdown, the climb, walls, the finish, the
// crash, the HUD, the result flow and the background, on small level files.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

#include "BackGround.h"
#include "GameConstants.h"
#include "GameFixture.h"
#include "GameLayer.h"
#include "GameScene.h"
#include "LevelEnd.h"
#include "ObstacleManager.h"
#include "Parsing.h"
#include "Player.h"
#include "ResultPopups.h"
#include "VerticalWall.h"
#include "engine/director.h"
#include "engine/label.h"
#include "engine/menu.h"
#include "engine/settings.h"
#include "engine/sprite.h"

using namespace engine;

namespace {

// No file anywhere: an empty track.
constexpr int kNoSuchLevel = 700;

// Plays small level files through the real scene, layer and physics world, one 1/60 s frame at a
// time. A test calls play() to get a running layer, drives it with frames(), taps and the back
// key, and then reads state from the layer, the car's Box2D body, the HUD children, the settings
// or the last drawn frame. The accessors go through `scene`, so they work only after play().
// Positions are in points on a 768 by 1024 view, while the physics body works in metres of 32
// points.
class GameplayTest : public GameTest {
  protected:
    // The seeding writes into the settings folder that the base class prepares, so the base SetUp
    // has to run first.
    void SetUp() override {
        GameTest::SetUp();
        seedFirstLaunchSettings();
    }
    // A game scene running the given level file, already entered.
    GameLayer* play(int level) {
        // A test may call play() several times. Resetting the director ends the old scene and its
        // backend, so layer pointers from an earlier call are dead, and `backend` must be pointed
        // at the new one before anything reads it. Settings, `trace` and `host` are not reset
        // here, which lets a test store a score or level first and see what the load does with it.
        if (Director::getInstance()->getRunningScene()) {
            Director::getInstance()->reset();
            auto fresh = std::make_unique<HeadlessBackend>();
            backend = fresh.get();
            Director::getInstance()->setBackend(std::move(fresh));
        }
        // The new scene starts with one reference held here. Once the director runs it, that
        // reference is given up, and `scene` stays a plain pointer that is good until the next
        // play().
        scene = new GameScene();
        Director::getInstance()->runWithScene(scene);
        scene->release();
        scene->onLoadLevel(level);
        return scene->getGameLayer();
    }
    // In metres per second squared. The pull is sideways during play: -700 holds the car to the
    // left wall and 700 to the right one.
    b2Vec2 gravity() const { return scene->getGameLayer()->GetWorld()->GetGravity(); }
    Player* car() const { return scene->getGameLayer()->getPlayer(); }
    // Null once an attempt has failed or the level is complete, and a different body after a
    // restart. Tests therefore ask for it again each time instead of keeping the pointer.
    b2Body* body() const { return car()->getPlayerBody(); }
    // Runs frames until the condition holds or the limit passes; the frames it took.
    template <typename Condition>
    int framesUntil(Condition condition, int limit = 2000) {
        // A frame runs before the first check, so the result is at least 1 even if the condition
        // held on entry. The limit gives -1, which is why callers that depend on the event assert
        // a result greater than 0.
        for (int i = 1; i <= limit; ++i) {
            frames(1);
            if (condition()) return i;
        }
        return -1;
    }

    // The pictures of a file on the HUD layer.
    std::size_t onHud(const std::string& file) const {
        // Pictures are told apart by their cached texture. A file that was not loaded has no
        // texture and counts as 0, and only direct children of the HUD layer are looked at, not
        // the contents of its menus.
        const Texture* texture = Director::getInstance()->getTextureCache().getTextureForKey(file);
        std::size_t count = 0;
        for (const Node* child : scene->getHudLayer()->getChildren()) {
            const auto* sprite = dynamic_cast<const Sprite*>(child);
            if (sprite && texture && sprite->getTexture() == texture) ++count;
        }
        return count;
    }
    // Gives the sprite itself, so that a test can compare its position and rotation over time. The
    // pointer is good only while the HUD layer keeps that child.
    const Node* firstOnHud(const std::string& file) const {
        const Texture* texture = Director::getInstance()->getTextureCache().getTextureForKey(file);
        for (const Node* child : scene->getHudLayer()->getChildren()) {
            const auto* sprite = dynamic_cast<const Sprite*>(child);
            if (sprite && texture && sprite->getTexture() == texture) return sprite;
        }
        return nullptr;
    }
    // Where a picture is first drawn in the last frame, or -1.
    int drawnAt(const std::string& file) const {
        // The index in the quad list is the drawing order, so of two overlapping pictures the one
        // with the larger index lies on top. A file without a cached texture skips the loop and
        // gives -1.
        const Texture* texture = Director::getInstance()->getTextureCache().getTextureForKey(file);
        const auto& quads = backend->getLastFrame().quads;
        for (std::size_t i = 0; texture && i < quads.size(); ++i) {
            if (quads[i].texture == texture->getId()) return static_cast<int>(i);
        }
        return -1;
    }
    // Runs until the level-failed pop-up takes taps, then restarts.
    void failAndRestart(GameLayer* layer) {
        // The pop-up exists before it takes taps, so both are checked, the pointer first. A failed
        // ASSERT leaves only this helper: the calling test goes on to its next line.
        ASSERT_GT(
            framesUntil([&] { return layer->getFailedPopup() && layer->getFailedPopup()->isEnabled(); }), 0);
        layer->onRestartLevel(nullptr);
    }

    GameScene* scene = nullptr;
};

// The car starts pulled to the left, and each tap flips the sign of gravity and the mirroring
// together. A static body ignores gravity, so taps in the countdown only choose the wall the car
// will head for on release.
TEST_F(GameplayTest, TapsReverseGravityAndMirrorTheCarEvenDuringTheCountdown) {
    play(801);
    frames(1);
    EXPECT_EQ(gravity(), b2Vec2(-700.0f, 0.0f));
    EXPECT_FALSE(car()->getPlayerSprite()->isFlippedX());
    tap({500.0f, 500.0f});
    EXPECT_EQ(gravity(), b2Vec2(700.0f, 0.0f));
    EXPECT_TRUE(car()->getPlayerSprite()->isFlippedX());
    EXPECT_EQ(body()->GetType(), b2_staticBody);  // still counting down
    tap({100.0f, 100.0f});
    EXPECT_EQ(gravity(), b2Vec2(-700.0f, 0.0f));
    EXPECT_FALSE(car()->getPlayerSprite()->isFlippedX());
}

TEST_F(GameplayTest, TheCountdownReleasesTheCarAfterOneSecondAndLeavesNothingBehind) {
    GameLayer* layer = play(801);
    const std::size_t hudChildren = scene->getHudLayer()->getChildrenCount();
    // 59 frames are one short of a second and the 60th completes it, so the two checks pin the
    // release to a single frame.
    frames(59);
    EXPECT_EQ(body()->GetType(), b2_staticBody);
    frames(1);
    EXPECT_EQ(body()->GetType(), b2_dynamicBody);
    EXPECT_TRUE(layer->isLayerTouchEnabled());
    // The three children that go are the two closing bars and the panel between them.
    EXPECT_EQ(scene->getHudLayer()->getChildrenCount(), hudChildren - 3);
}

TEST_F(GameplayTest, TheCarClimbsAtTheLandingSpeedOncePerLanding) {
    play(801);
    frames(60);
    // Gravity has no vertical part, so the first upward speed appears when the car lands on the
    // wall. That makes it a usable sign of the landing.
    const int toLanding = framesUntil([&] { return body()->GetLinearVelocity().y > 0.0f; });
    ASSERT_GT(toLanding, 0);
    EXPECT_EQ(body()->GetLinearVelocity(), b2Vec2(0.0f, 28.0f));
    // The car rides on the left wall's face: centre 32 points off the face at 94.8.
    frames(10);
    EXPECT_NEAR(car()->getPlayerPosition().x, 126.8f, 0.5f);
    // The speed is given once and then kept: the wall edges have no friction and gravity pulls
    // only sideways. Any further push or drag during these ten frames would show here.
    EXPECT_NEAR(body()->GetLinearVelocity().y, 28.0f, 1e-3f);
}

TEST_F(GameplayTest, CrossingToTheOtherWallTakesAFifthOfASecond) {
    play(801);
    frames(60);
    framesUntil([&] { return body()->GetLinearVelocity().y > 0.0f; });
    tap({384.0f, 500.0f});
    // Both parts are needed: the position shows the car is at the right wall, and a sideways speed
    // of exactly 0 shows it has landed. From 126.8 to 641.2 is 514.4 points or 16.1 metres, which
    // a pull of 700 covers from rest in about 0.21 s, near 13 frames.
    const int crossing = framesUntil(
        [&] { return car()->getPlayerPosition().x > 600.0f && body()->GetLinearVelocity().x == 0.0f; });
    EXPECT_GE(crossing, 10);
    EXPECT_LE(crossing, 16);
    // The mirror image of the left wall's resting place: 768 - 126.8 = 641.2.
    EXPECT_NEAR(car()->getPlayerPosition().x, 641.2f, 0.5f);
}

TEST_F(GameplayTest, TheCameraKeepsTheCar300PointsAboveTheBottom) {
    GameLayer* layer = play(801);
    frames(150);
    const Vec2 onScreen = layer->convertToWorldSpace(car()->getPlayerPosition());
    // One frame of climbing is 28 * 32 / 60 = 14.9 points, just inside the tolerance, so the view
    // may trail the car by one frame but not by two.
    EXPECT_NEAR(onScreen.y, 300.0f, 15.0f);  // the camera follows with the frame's own position
    EXPECT_NEAR(layer->getCamera()->getCenter().y, layer->getPlayerPosition().y - 300.0f, 1e-3f);
}

TEST_F(GameplayTest, LeavingTheTrackFailsTheAttemptAndTheRestartPlaysTheCountdownAgain) {
    GameLayer* layer = play(803);
    const int toFail = framesUntil([&] { return layer->isFailedPopupShown(); });
    // More than 60 frames means the failure came after the countdown, not during it.
    ASSERT_GT(toFail, 60);
    EXPECT_EQ(layer->getLives(), 2);
    // The failure destroys the car's body, so nothing may read its position or speed until a
    // restart has made a new one.
    EXPECT_EQ(body(), nullptr);
    EXPECT_EQ(host.count("SubmitScore"), 1u);
    EXPECT_NE(std::find(effectsPlayed().begin(), effectsPlayed().end(), "sfx_levelfail.mp3"),
              effectsPlayed().end());
    // Its buttons work only once the car has come in.
    tap({360.0f, 554.667f});
    EXPECT_NE(layer->getFailedPopup(), nullptr);
    seconds(1.0);
    tap({360.0f, 554.667f});
    EXPECT_EQ(layer->getFailedPopup(), nullptr);
    ASSERT_NE(body(), nullptr);
    EXPECT_EQ(body()->GetType(), b2_staticBody);
    // The restart redraws the hearts from the lives left, 3 - 1 = 2, instead of filling them up
    // again.
    EXPECT_EQ(layer->getHearts().size(), 2u);
}

TEST_F(GameplayTest, AfterTheLastLifeTheRunStartsAgainFromTheBottomWithThreeLives) {
    GameLayer* layer = play(803);
    layer->setPlayerPositionWithCheckPoint({600.0f, 5000.0f});
    for (int attempt = 0; attempt < 3; ++attempt) {
        ASSERT_GT(
            framesUntil([&] { return layer->getFailedPopup() && layer->getFailedPopup()->isEnabled(); }), 0);
        // The third failure is left standing, so that the 0 lives can be seen before the restart
        // turns them back into 3.
        if (attempt < 2) layer->onRestartLevel(nullptr);
    }
    EXPECT_EQ(layer->getLives(), 0);
    layer->onRestartLevel(nullptr);
    EXPECT_EQ(layer->getLives(), 3);
    // The stored checkpoint at y 5000 must not survive the loss of the last life.
    EXPECT_EQ(layer->getStartPosition(), GameConstants::kDefaultStart);
}

TEST_F(GameplayTest, RestartFromACheckpointFacesTheWallOfItsHalf) {
    struct Case {
        float checkpointX;
        float gravityX;
    };
    // The view is 768 wide, so 384 is its exact middle. The third case fixes that the middle
    // counts as the right half.
    for (const Case c : {Case{641.0f, 700.0f}, Case{127.0f, -700.0f}, Case{384.0f, 700.0f}}) {
        SCOPED_TRACE(c.checkpointX);
        GameLayer* layer = play(803);
        layer->setPlayerPositionWithCheckPoint({c.checkpointX, 2000.0f});
        // The restart looks at this flag to decide whether the stored position counts. Loading a
        // level clears it, so it has to be set after play().
        SettingsStore::getInstance()->setBoolForKey("isCheck_PointCrossed", true);
        ASSERT_GT(framesUntil([&] { return layer->isFailedPopupShown(); }), 0);
        layer->onRestartLevel(nullptr);
        EXPECT_EQ(gravity().x, c.gravityX);
        // The default passed here is true, so false can only come from a stored value: the restart
        // used up the flag and did not merely leave it missing.
        EXPECT_FALSE(SettingsStore::getInstance()->getBoolForKey("isCheck_PointCrossed", true));
        EXPECT_EQ(car()->getPlayerPosition(), Vec2(c.checkpointX, 2000.0f));
        EXPECT_EQ(car()->getPlayerSprite()->isFlippedX(), c.gravityX > 0.0f);
    }
}

TEST_F(GameplayTest, ReachingTheFinishCompletesTheLevelAndUnlocksTheNext) {
    GameLayer* layer = play(802);
    // Level files measure height on a 480 high screen, so 500 becomes 500 * 1024 / 480 = 1066.67
    // points.
    const double finishY = 500.0 * 1024.0 / 480.0;
    const int frame = framesUntil([&] { return layer->isCompletePopupShown(); });
    ASSERT_GT(frame, 60);
    EXPECT_EQ(layer->getLevelNumber(), 803);
    EXPECT_EQ(SettingsStore::getInstance()->getIntegerForKey("Level"), 803);
    // Completion clears the track as well as the car: the hearts, obstacles and walls are gone
    // while the pop-up is up.
    EXPECT_EQ(body(), nullptr);
    EXPECT_TRUE(layer->getHearts().empty());
    EXPECT_EQ(layer->getObstacleManagerPointer()->getObstacleCount(), 0u);
    EXPECT_TRUE(layer->getWallManager()->getWallArray().empty());
    // The frame before, the car was still more than 106.67 points below the line.
    for (auto it = trace.rbegin(); it != trace.rend(); ++it) {
        if (it->ev != "play") continue;
        const auto& carAt = std::get<std::vector<double>>(it->fields.at(1).second);
        if (carAt[1] == 0.0) continue;
        EXPECT_GT(finishY - carAt[1], 106.66666);
        EXPECT_LT(finishY - carAt[1], 106.66666 + 16.0);
        break;
    }
}

TEST_F(GameplayTest, LevelIsRaisedOnlyUpwardsAndBecomesSixteenAfterTheLast) {
    struct Case {
        int level;
        int stored;
        int expected;
        bool gameComplete;
    };
    // Finishing level 3 raises a stored 3 to 4 but leaves a stored 7 alone, so replaying an early
    // level takes no progress away. Finishing 15 stores 16, a number past the last level, and
    // brings the other sound.
    for (const Case c : {Case{3, 3, 4, false}, Case{3, 7, 7, false}, Case{15, 15, 16, true}}) {
        SCOPED_TRACE(c.level);
        SettingsStore::getInstance()->setIntegerForKey("Level", c.stored);
        GameLayer* layer = play(c.level);  // completed at once, whatever the track
        layer->LevelComplete(nullptr);
        EXPECT_EQ(SettingsStore::getInstance()->getIntegerForKey("Level"), c.expected);
        ASSERT_NE(layer->getCompletePopup(), nullptr);
        // Each play() after the first brings a new backend, and the completion sound must be the
        // latest effect on it.
        EXPECT_EQ(effectsPlayed().back(), c.gameComplete ? "sfx_gameComplete.mp3" : "sfx_levelComp-lete.mp3");
    }
}

TEST_F(GameplayTest, ALevelWithoutAFinishLineNeverEndsByTheFinishTest) {
    GameLayer* layer = play(kNoSuchLevel);
    // The first 60 frames are the countdown, during which no finish is tested, so the run has to
    // go on beyond them.
    frames(120);
    EXPECT_FALSE(layer->isCompletePopupShown());
}

TEST_F(GameplayTest, PauseFreezesTheLevelAndResumeCarriesOn) {
    GameLayer* layer = play(801);
    frames(90);
    // The same touch could reach both the button and the track. Gravity still at -700 shows that
    // the button kept it.
    tap({43.2f, 981.3333f});  // the pause button, not a gravity tap
    const Vec2 before = car()->getPlayerPosition();
    EXPECT_TRUE(layer->isPausePopupShown());
    EXPECT_EQ(gravity(), b2Vec2(-700.0f, 0.0f));
    EXPECT_EQ(backend->getSoundCalls().back().op, "effect");
    // A second is far more than one frame of leftover movement, so equal positions mean the
    // physics is held. It also gives the pop-up time to bring in its resume button, which the
    // later tap needs.
    frames(60);
    EXPECT_EQ(car()->getPlayerPosition(), before);
    backKey();  // the pop-up stays until a button is pressed
    EXPECT_TRUE(layer->isPausePopupShown());
    EXPECT_EQ(runningSceneName(), "GameScene");
    tap({192.0f, 533.333f});  // resume
    EXPECT_FALSE(layer->isPausePopupShown());
    frames(10);
    EXPECT_GT(car()->getPlayerPosition().y, before.y);
}

TEST_F(GameplayTest, BackKeyPausesDuringPlayAndLeavesFromAResultPopup) {
    GameLayer* layer = play(803);
    frames(30);
    backKey();
    EXPECT_TRUE(layer->isPausePopupShown());
    EXPECT_EQ(runningSceneName(), "GameScene");

    // This second play() replaces the director's scene, so `layer` from above must not be used any
    // more.
    GameLayer* failed = play(803);
    framesUntil([&] { return failed->isFailedPopupShown(); });
    SettingsStore::getInstance()->setIntegerForKey("TotalScore", 50);
    backKey();
    // The change of scene takes effect with the next frame, so the running scene is read only
    // after it. The -1 default then tells a stored 0 from a missing score.
    frames(1);
    EXPECT_EQ(runningSceneName(), "MenuScene");
    EXPECT_EQ(SettingsStore::getInstance()->getIntegerForKey("TotalScore", -1), 0);
}

// The level's state decides what takes taps, whether the pause button shows and
// whether the HUD menu answers; a resume goes back to where the pause came in.
TEST_F(GameplayTest, TheLevelStateLeadsTheTapsThePauseButtonAndTheHudMenu) {
    GameLayer* layer = play(803);
    const auto pauseButton = [&] { return layer->getHudMenu()->getChildByTag(1)->isVisible(); };
    // While playing, the four answers must agree: the state, the touches, the visible pause button
    // and the enabled HUD menu. One helper checks them together for both Countdown and Running.
    const auto expectPlaying = [&](LevelState state) {
        EXPECT_EQ(layer->getLevelState(), state);
        EXPECT_TRUE(layer->isTouchEnable());
        EXPECT_TRUE(pauseButton());
        EXPECT_TRUE(layer->getHudMenu()->isEnabled());
    };
    expectPlaying(LevelState::Countdown);
    frames(20);
    tap({43.2f, 981.3333f});
    EXPECT_EQ(layer->getLevelState(), LevelState::Paused);
    EXPECT_FALSE(layer->isTouchEnable());
    EXPECT_FALSE(pauseButton());
    frames(60);  // the resume button comes in
    tap({192.0f, 533.333f});
    expectPlaying(LevelState::Countdown);  // the countdown goes on from where it stood
    // 20 frames were spent before the pause, so about 40 remain and the limit of 60 is enough. If
    // the pause had lost the countdown, the state would not become Running in time.
    ASSERT_GT(framesUntil([&] { return layer->getLevelState() == LevelState::Running; }, 60), 0);
    expectPlaying(LevelState::Running);

    // The hold is separate from the level's state: touches stop although the state is still
    // Running. The failure comes while it is set, which lets the restart below show that it is
    // dropped.
    layer->setTouchEnable(false);  // the car holds the taps (as a slow-down does)
    EXPECT_FALSE(layer->isTouchEnable());
    ASSERT_GT(framesUntil([&] { return layer->getLevelState() == LevelState::Failed; }), 0);
    EXPECT_FALSE(layer->isTouchEnable());
    EXPECT_FALSE(pauseButton());
    EXPECT_FALSE(layer->getHudMenu()->isEnabled());
    EXPECT_TRUE(layer->isFailedPopupShown());

    layer->onRestartLevel(nullptr);  // a new attempt lets go of the car's hold
    expectPlaying(LevelState::Countdown);
    EXPECT_FALSE(layer->isFailedPopupShown());
}

TEST_F(GameplayTest, HudShowsScoreLevelAndOneHeartPerLife) {
    SettingsStore::getInstance()->setIntegerForKey("TotalScore", 0);
    GameLayer* layer = play(801);
    auto labelText = [&](int tag) {
        // The cast is unchecked, so the tag must belong to a label item: 4 is the score and 6 the
        // level number.
        return static_cast<MenuItemLabel*>(layer->getHudMenu()->getChildByTag(tag))->getLabel()->getString();
    };
    EXPECT_EQ(labelText(4), "0");
    EXPECT_EQ(labelText(6), "801");
    // The amount is added to the score, and the score may go below zero: 0 - 25 shows as -25.
    layer->setUpScore(-25);
    EXPECT_EQ(labelText(4), "-25");
    ASSERT_EQ(layer->getHearts().size(), 3u);
    // Hearts hang in a column, 20 file units apart from 465 downwards. The third is at 465 - 40 =
    // 425 and the fourth at 465 - 60 = 405, which is 864 points.
    EXPECT_EQ(layer->getHearts()[2]->getPosition(), Vec2(720.0f, (465.0f - 40.0f) * 1024.0f / 480.0f));
    layer->setUpLife(1);
    EXPECT_EQ(layer->getHearts().back()->getPosition(), Vec2(720.0f, 864.0f));
    EXPECT_EQ(layer->getHearts().size(), 4u);
    // A tap on the score plate (disabled) reverses gravity.
    tap({156.0f, 992.0f});
    EXPECT_EQ(gravity(), b2Vec2(700.0f, 0.0f));
}

TEST_F(GameplayTest, WallEdgesByKind) {
    GameLayer* layer = play(kNoSuchLevel);
    struct Case {
        int kind;
        std::vector<float> faceXs;
    };
    // Each face lies 46.8 points from the wall's centre at 100: kind 0 has the right face, kind 1
    // the left, kind 2 both, and an unlisted kind such as 7 none.
    const Case cases[] = {{0, {146.8f}}, {1, {53.2f}}, {2, {53.2f, 146.8f}}, {7, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The RefPtr takes its own reference, so the one from `new` is dropped on the next line.
        // Without that the wall would outlive each round of the loop.
        RefPtr<VerticalWall> wall = new VerticalWall(layer, {100.0f, 500.0f}, c.kind, 1);
        wall->release();
        std::vector<float> xs;
        int count = 0;
        for (b2Fixture* f = wall->getWallBody()->GetFixtureList(); f; f = f->GetNext()) {
            ++count;
            auto* edge = static_cast<b2EdgeShape*>(f->GetShape());
            // Equal x at both ends marks a vertical face; anything else is the cap. Box2D keeps
            // its numbers in metres, so they are multiplied by 32 before comparing.
            if (edge->m_vertex1.x == edge->m_vertex2.x) {
                xs.insert(xs.begin(), edge->m_vertex1.x * 32.0f);
                EXPECT_NEAR(edge->m_vertex1.y * 32.0f, 500.0f - 136.53334f, 1e-3f);
                EXPECT_NEAR(edge->m_vertex2.y * 32.0f, 500.0f + 136.53334f, 1e-3f);
            } else {
                EXPECT_NEAR(edge->m_vertex1.y * 32.0f, 500.0f - 136.53334f, 1e-3f);  // the bottom cap
            }
            EXPECT_EQ(f->GetFriction(), 0.0f);
        }
        // The fixture list's order carries no meaning here, so the faces are sorted before they
        // are compared from left to right.
        std::sort(xs.begin(), xs.end());
        ASSERT_EQ(xs.size(), c.faceXs.size());
        for (std::size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i], c.faceXs[i], 1e-3f);
        // Only kind 2 has the bottom cap, which makes two faces and one cap: 3 fixtures.
        EXPECT_EQ(count, c.kind == 2 ? 3 : static_cast<int>(c.faceXs.size()));
        EXPECT_EQ(wall->getPieces().size(), 1u);
        EXPECT_EQ(wall->getPieces()[0]->isFlippedX(), c.kind == 1);
    }
}

TEST_F(GameplayTest, WallsAreRemovedAt640BelowAndHiddenPast1066AboveTheCar) {
    GameLayer* layer = play(kNoSuchLevel);
    wallManager* walls = layer->getWallManager();
    const float carY = 5000.0f;
    // The wall manager measures from the car's body, so the test moves the car by making a new
    // body at the wanted height. No frame runs in this test, and each pass is called by hand.
    car()->destroyBody();
    car()->createPlayerBody({384.0f, carY});
    walls->createWallwithBody({100.0f, carY - 640.0f}, 1, 0);          // top piece exactly 640 below: goes
    walls->createWallwithBody({100.0f, carY - 639.0f}, 1, 0);          // 639 below: stays
    walls->createWallwithBody({100.0f, carY + 3200.0f / 3.0f}, 1, 0);  // exactly 1066.67 above: shown
    walls->createWallwithBody({100.0f, carY + 3200.0f / 3.0f + 1.0f}, 1, 0);  // more: hidden
    walls->updateWallManager(0.0f);
    auto& list = walls->getWallArray();
    // Of the four walls only the first is gone, so list[0] is the one 639 below, list[1] the one
    // exactly at the upper limit and list[2] the one a point beyond it.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_TRUE(list[0]->getWallBody()->IsEnabled());
    EXPECT_TRUE(list[1]->getWallBody()->IsEnabled());
    EXPECT_TRUE(list[1]->getPieces()[0]->isVisible());
    // Hiding covers the body as well as the picture. A wall that was only invisible could still be
    // hit.
    EXPECT_FALSE(list[2]->getWallBody()->IsEnabled());
    EXPECT_FALSE(list[2]->getPieces()[0]->isVisible());

    // The car climbs within reach of the hidden wall and later falls back below:
    // it is shown while in reach and hidden again, as a pass over every wall would.
    const auto passWithCarAt = [&](float y) {
        car()->destroyBody();
        car()->createPlayerBody({384.0f, y});
        walls->updateWallManager(0.0f);
    };
    // Removing a lower wall shifts the indices, so this wall is followed by pointer. The list
    // keeps it alive, as it stays within the limits in all the passes below.
    VerticalWall* hidden = list[2].get();
    passWithCarAt(carY + 1.0f);  // the wall 639 below is now 640 below: it goes
    ASSERT_EQ(list.size(), 2u);
    ASSERT_EQ(list[1].get(), hidden);
    EXPECT_TRUE(hidden->getWallBody()->IsEnabled());
    EXPECT_TRUE(hidden->getPieces()[0]->isVisible());
    // The wall is now 1066.67 + 2 points above the car, so a wall that has been shown once must be
    // hidden again when the car drops.
    passWithCarAt(carY - 1.0f);
    EXPECT_FALSE(hidden->getWallBody()->IsEnabled());
    EXPECT_FALSE(hidden->getPieces()[0]->isVisible());
    // From 6500 the two walls are about 433 points below the car: past the upper limit for good,
    // but not yet 640 below, so both stay and are enabled.
    passWithCarAt(carY + 1500.0f);  // in reach again
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(hidden->getWallBody()->IsEnabled());
    EXPECT_TRUE(hidden->getPieces()[0]->isVisible());
}

TEST_F(GameplayTest, LevelFilesAreReadAsTheCLibraryReadsNumbers) {
    // Width scales by 768 / 320 = 2.4 and height by 1024 / 480. Reading stops at the first
    // character that is no number, so "12.5abc" is 12.5 and gives 30, while empty text and "junk"
    // give 0.
    EXPECT_EQ(Parsing::toPoints("160", "130"), GameConstants::kDefaultStart);
    EXPECT_FLOAT_EQ(Parsing::toPoints("12.5abc", "0").x, 30.0f);
    EXPECT_EQ(Parsing::toPoints("", "junk"), Vec2());
    // A missing attribute list gives an empty string and not null, so a caller can compare the
    // result directly.
    EXPECT_STREQ(valueForKey("Type", nullptr), "");

    GameLayer* layer = play(804);
    auto& walls = layer->getWallManager()->getWallArray();
    // Nested "Asset" read, "asset" and "wall" ignored, NaN and infinity refused;
    // "xyz" reads as 0 pieces, which is refused too (it would be an invisible ledge).
    ASSERT_EQ(walls.size(), 1u);
    EXPECT_FLOAT_EQ(walls[0]->getWall_StartPosition().x, 30.0f);
    EXPECT_EQ(walls[0]->getPieces().size(), 2u);  // " 2"
    // Two finish lines: the last one read counts.
    EXPECT_FLOAT_EQ(layer->getEndSpritePosition().y, 700.0f * 1024.0f / 480.0f);
    EXPECT_EQ(curLevelNo, 804);
}

TEST_F(GameplayTest, ARestartReplacesTheFinishLineWithExactlyOne) {
    GameLayer* layer = play(802);
    // The count is taken with one finish line in place. Loading again must remove the old children
    // before adding new ones, or the number would grow with each retry.
    const std::size_t before = layer->getChildrenCount();
    layer->LoadLevel(802);
    EXPECT_EQ(layer->getChildrenCount(), before);
}

TEST_F(GameplayTest, ACrashDuringASpeedUpWaitsForItsEnd) {
    play(801);
    frames(60);
    framesUntil([&] { return body()->GetLinearVelocity().y > 0.0f; });
    // One frame runs with the speed-up alone before the crash is flagged, so the crash arrives
    // while the speed-up is under way.
    car()->m_isSpeedingUp = true;
    frames(1);
    car()->m_isCrashed = true;
    frames(30);
    EXPECT_TRUE(car()->m_isCrashed);  // waiting: the speed-up holds the layer's touch off
    EXPECT_GT(body()->GetLinearVelocity().y, 28.0f);
    framesUntil([&] { return !car()->m_isSpeedingUp; }, 60);
    // The speed-up ends in one frame and the waiting crash is handled in the next, hence the extra
    // frame.
    frames(1);
    EXPECT_FALSE(car()->m_isCrashed);
    // The crashed car falls: gravity now points down at a tenth of its sideways strength. As a
    // sensor it passes through the walls, and its cleared user data no longer links contacts to
    // the player.
    EXPECT_EQ(gravity(), b2Vec2(0.0f, -70.0f));
    EXPECT_TRUE(body()->GetFixtureList()->IsSensor());
    EXPECT_EQ(body()->GetUserData().pointer, 0u);
    EXPECT_FALSE(scene->getGameLayer()->isTouchEnable());
}

TEST_F(GameplayTest, SpeedUpAndSlowDownShareOneTimerAndEndAtTheClimbSpeed) {
    play(801);
    frames(60);
    framesUntil([&] { return body()->GetLinearVelocity().y > 0.0f; });
    car()->m_isSlowingDown = true;
    const int slowFrames = framesUntil([&] { return !car()->m_isSlowingDown; }, 100);
    // 0.35 s of frames and the frame that ends it; the summed frame times round either way.
    EXPECT_GE(slowFrames, 22);
    EXPECT_LE(slowFrames, 23);
    EXPECT_EQ(body()->GetLinearVelocity(), b2Vec2(0.0f, 28.0f));
    car()->m_isSpeedingUp = true;
    car()->m_isSlowingDown = true;
    frames(1);
    // With both flags set, each adds the frame time to the shared timer, so one frame counts as
    // two. The value is exactly 2/60 only because the slow-down before left the timer at zero.
    EXPECT_NEAR(car()->m_speedChangeTimer, 2.0f / 60.0f, 1e-5f);
}

TEST_F(GameplayTest, TheShieldLastsThreeSecondsAndTheBoosterEndsOnItsThirdSecond) {
    play(801);
    frames(60);
    car()->m_isShielded = true;
    const int shieldFrames = framesUntil([&] { return !car()->m_isShielded; }, 400);
    EXPECT_EQ(shieldFrames, 182);  // until the timer passes 3 s, then the frame that ends it
    // A new level gives a new car, so no shield time is left over in the booster's measurement.
    play(801);
    frames(60);
    car()->m_isBoosting = true;
    frames(1);
    EXPECT_EQ(body()->GetType(), b2_kinematicBody);
    // The booster takes the car to the middle of the track: 12 metres * 32 = 384 points. A
    // kinematic body ignores gravity, so it is not pulled to a wall there.
    EXPECT_NEAR(body()->GetPosition().x, 12.0f, 1e-5f);
    const int boostFrames = framesUntil([&] { return !car()->m_isBoosting; }, 400);
    // The frame run before framesUntil() also belongs to the boost, hence the + 1. Rounding in the
    // summed frame times decides between 180 and 181.
    EXPECT_GE(boostFrames + 1, 180);  // three seconds of summed frame times
    EXPECT_LE(boostFrames + 1, 181);
    EXPECT_EQ(body()->GetType(), b2_dynamicBody);
    EXPECT_EQ(body()->GetLinearVelocity().y, 70.0f);
}

TEST_F(GameplayTest, GetAngleHandlesAVerticalSegment) {
    // Going up the screen is going down in the flipped y: an infinite slope, atan gives pi/2.
    const float up = Player::GetAngle({100.0f, 100.0f}, {100.0f, 200.0f});
    EXPECT_NEAR(up, static_cast<float>(M_PI / 2.0), 1e-5f);
    // Going down: the same slope with the 2 pi offset.
    EXPECT_NEAR(Player::GetAngle({100.0f, 200.0f}, {100.0f, 100.0f}),
                static_cast<float>(-M_PI / 2.0 + 2.0 * M_PI), 1e-5f);
    // A level segment to the right has slope 0 but comes out as pi, not 0.
    EXPECT_NEAR(Player::GetAngle({0.0f, 0.0f}, {10.0f, 0.0f}), static_cast<float>(M_PI), 1e-5f);
}

TEST_F(GameplayTest, TheBackgroundScrollsAtAThirdAndWrapsItsTiles) {
    play(1);
    ScrollingLayer* strip = scene->getBackGround()->getlastLayer();
    ASSERT_EQ(strip->getTiles().size(), 3u);
    const float h = strip->getTiles()[0]->getContentSize().height;
    ASSERT_EQ(h, 1024.0f);
    // UpdateCamera takes a movement, not a position, and the strip follows at 0.3 of it: 100
    // points move it by 30. The divisions by 0.3 below choose the strip's own travel directly.
    strip->UpdateCamera({0.0f, 100.0f});
    EXPECT_FLOAT_EQ(strip->getCameraPosition().y, 30.0f);
    strip->UpdateCamera({0.0f, (1000.0f - 30.0f) / 0.3f});
    EXPECT_NEAR(strip->getCameraPosition().y, 1000.0f, 1e-2f);
    strip->UpdateCamera({0.0f, 30.0f / 0.3f});  // 1000 -> 1030 crosses the second tile's lower edge
    // The three tile centres start at 512, 1536 and 2560. Once the view leaves the lowest tile at
    // 1024, that tile goes on top at 2560 + 1024 = 3584, and the array stays in order from bottom
    // to top.
    EXPECT_EQ(strip->getTiles()[2]->getPositionY(), 3584.0f);
    EXPECT_EQ(strip->getTiles()[0]->getPositionY(), 1536.0f);
    strip->UpdateCamera({0.0f, -10.0f / 0.3f});  // back to 1020: the top tile returns below
    EXPECT_EQ(strip->getTiles()[0]->getPositionY(), 512.0f);
}

TEST_F(GameplayTest, FirstFrameAfterALoadHandsTheBackgroundNoMovement) {
    GameLayer* layer = play(801);
    frames(150);
    const float before = scene->getBackGround()->getlastLayer()->getCameraPosition().y;
    // The load puts the car back at the start, far below where it was. Measured against the old
    // position, the first frame would throw the background down by that whole distance.
    layer->LoadLevel(801);
    frames(1);
    EXPECT_FLOAT_EQ(scene->getBackGround()->getlastLayer()->getCameraPosition().y, before);
}

TEST_F(GameplayTest, LoadingLevelOneClearsTheCarriedScoreAndOtherLevelsKeepIt) {
    SettingsStore::getInstance()->setIntegerForKey("TotalScore", 70);
    play(2);
    EXPECT_EQ(SettingsStore::getInstance()->getIntegerForKey("TotalScore"), 70);
    // The same scene loads level 1 over level 2, so the score is cleared by the load itself and
    // not by making a new scene.
    scene->getGameLayer()->LoadLevel(1);
    EXPECT_EQ(SettingsStore::getInstance()->getIntegerForKey("TotalScore", -1), 0);
}

// Cases where the game looks after the player beyond the bare rules.
namespace sound {

// The view, 1024 high from the strip's camera y, lies wholly on tiles that stand edge to edge.
::testing::AssertionResult viewIsCovered(const ScrollingLayer& strip) {
    // Relies on the array running from the lowest tile to the highest. Neighbouring centres must
    // be one tile height apart, within half a point, and the view must then fit between the bottom
    // edge of the first and the top edge of the last.
    const auto& tiles = strip.getTiles();
    const float h = tiles.front()->getContentSize().height;
    for (std::size_t i = 1; i < tiles.size(); ++i) {
        if (std::fabs(tiles[i]->getPositionY() - tiles[i - 1]->getPositionY() - h) > 0.5f)
            return ::testing::AssertionFailure() << "tile " << i << " does not touch the one below";
    }
    const float view = strip.getCameraPosition().y;
    const float low = tiles.front()->getPositionY() - h / 2.0f;
    const float high = tiles.back()->getPositionY() + h / 2.0f;
    if (view >= low && view + 1024.0f <= high) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "view " << view << " to " << view + 1024.0f << ", tiles " << low << " to " << high;
}

}  // namespace sound

TEST_F(GameplayTest, TheBackgroundCoversTheViewAfterJumpsOfSeveralTilesEitherWay) {
    play(kNoSuchLevel);
    ScrollingLayer* strip = scene->getBackGround()->getlastLayer();
    // The jumps add up. After 5 and -7 the strip is two tiles below its start, and 40 then -39.25
    // cross dozens of tiles each way. One wrap per update would leave the view uncovered, so the
    // tiles have to catch up over any distance.
    for (const float tiles : {5.0f, -7.0f, 2.5f, -0.5f, 1.0f, -1.0f, 40.0f, -39.25f, 0.01f}) {
        SCOPED_TRACE(tiles);
        strip->UpdateCamera({0.0f, tiles * 1024.0f / ScrollingLayer::kScrollRatio});
        EXPECT_TRUE(sound::viewIsCovered(*strip));
    }
}

TEST_F(GameplayTest, TheBackgroundCoversTheViewAllThroughASubwayRide) {
    GameLayer* layer = play(1551);
    const ScrollingLayer* strip = scene->getBackGround()->getlastLayer();
    // The exit's height in points: 4000 * 1024 / 480 = 8533.33. Passing it proves that the ride
    // took place; without that check a car that failed early would pass the test.
    const float exitY = 4000.0f * 1024.0f / 480.0f;
    bool cameOut = false;
    for (int frame = 1; frame <= 500 && !layer->isFailedPopupShown(); ++frame) {
        frames(1);
        cameOut = cameOut || layer->getPlayerPosition().y > exitY;
        ASSERT_TRUE(sound::viewIsCovered(*strip)) << "frame " << frame;
    }
    EXPECT_TRUE(cameOut);
}

TEST_F(GameplayTest, ARetryStartsFromACheckpointOnlyIfOneWasCrossedInThisLevel) {
    // The checkpoints lie at x 127.2 and 640.8, one on each side of the middle at 384, so each
    // restart must pull the car to its own wall.
    const Vec2 leftCheckpoint(53.0f * 768.0f / 320.0f, 400.0f * 1024.0f / 480.0f);
    const Vec2 rightCheckpoint(267.0f * 768.0f / 320.0f, 400.0f * 1024.0f / 480.0f);
    struct Case {
        const char* what;
        int level;
        bool flagLeftBefore;  // by a checkpoint of another level, or another run
        bool tapFirst;        // over to the right wall during the countdown
        Vec2 start;
        float gravityX;
    };
    const Case cases[] = {
        {"no checkpoint, a flag left before", 803, true, false, GameConstants::kDefaultStart, -700.0f},
        {"no checkpoint, a flag left before, gone right", 803, true, true, GameConstants::kDefaultStart,
         -700.0f},
        {"the left checkpoint", 1552, false, false, leftCheckpoint, -700.0f},
        {"the right checkpoint, a flag left before", 1552, true, true, rightCheckpoint, 700.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* settings = SettingsStore::getInstance();
        settings->setBoolForKey("isCheck_PointCrossed", c.flagLeftBefore);
        GameLayer* layer = play(c.level);
        EXPECT_FALSE(settings->getBoolForKey("isCheck_PointCrossed", true));  // the load cleared it
        if (c.tapFirst) tap({384.0f, 500.0f});
        // The first restart uses up the flag, but the start position stays. The second retry shows
        // that the layer goes on from that position without a new crossing.
        for (int retry = 1; retry <= 2; ++retry) {  // the second without crossing anything new
            SCOPED_TRACE(retry);
            failAndRestart(layer);
            // In the cases that tapped, the car was lost while pulled to the right. Gravity must
            // follow the start position and not the last tap, so the default start gives -700
            // again.
            EXPECT_EQ(gravity().x, c.gravityX);
            EXPECT_EQ(layer->getStartPosition(), c.start);
            EXPECT_EQ(car()->getPlayerPosition(), c.start);
            EXPECT_EQ(car()->getPlayerSprite()->isFlippedX(), c.gravityX > 0.0f);
        }
    }
}

TEST_F(GameplayTest, TheBackKeyInALevelRestartedAfterACrashPausesItAndStays) {
    GameLayer* layer = play(1552);
    failAndRestart(layer);
    EXPECT_FALSE(layer->isFailedPopupShown());
    // 90 frames run past the 60 of the countdown. The back key must now be taken as a pause,
    // although a result pop-up was up in the attempt before.
    frames(90);  // climbing again
    backKey();
    frames(2);
    ASSERT_EQ(runningSceneName(), "GameScene");
    EXPECT_TRUE(layer->isPausePopupShown());
    EXPECT_NE(layer->getPausePopup(), nullptr);
}

TEST_F(GameplayTest, APauseDuringTheCountdownHoldsItAndThePopupCoversTheBars) {
    GameLayer* layer = play(801);
    frames(30);
    tap({43.2f, 981.3333f});  // pause
    ASSERT_TRUE(layer->isPausePopupShown());
    const Node* panel = firstOnHud("MENU_IMAGES/GetSetGopoup.png");
    ASSERT_NE(panel, nullptr);
    // The panel moves during the countdown, so its position and rotation show whether that
    // animation is held too.
    const Vec2 panelAt = panel->getPosition();
    const float panelTurn = panel->getRotation();
    // Twice the countdown's full length: a countdown still running behind the pop-up would have
    // released the car and removed the bars.
    frames(120);
    EXPECT_EQ(body()->GetType(), b2_staticBody);  // not released behind the pop-up
    EXPECT_EQ(onHud("MENU_IMAGES/ClosingBar.png"), 2u);
    EXPECT_EQ(onHud("MENU_IMAGES/GetSetGopoup.png"), 1u);
    const int bars = drawnAt("MENU_IMAGES/ClosingBar.png");
    ASSERT_GE(bars, 0);
    EXPECT_GT(drawnAt("GAME_PAUSE/TransparentBasePopups.png"), bars);
    EXPECT_GT(drawnAt("GAME_PAUSE/WhyTHisBreak.png"), bars);
    EXPECT_GT(drawnAt("GAME_PAUSE/resumePlay.png"), bars);
    EXPECT_EQ(panel->getPosition(), panelAt);
    EXPECT_EQ(panel->getRotation(), panelTurn);

    tap({192.0f, 533.333f});  // resume
    ASSERT_FALSE(layer->isPausePopupShown());
    // The countdown goes on from where it was held: about 30 of its 60 frames are left.
    const int toRelease = framesUntil([&] { return body()->GetType() == b2_dynamicBody; }, 100);
    EXPECT_GE(toRelease, 25);
    EXPECT_LE(toRelease, 30);
    EXPECT_EQ(onHud("MENU_IMAGES/ClosingBar.png"), 0u);
}

TEST_F(GameplayTest, TheViewStaysWhereTheCarWasLost) {
    GameLayer* layer = play(1552);
    float lastView = 0.0f;
    ASSERT_GT(framesUntil([&] {
                  if (layer->isFailedPopupShown()) return true;
                  // Updated only while the car is still in play, so it ends up holding the view of
                  // the last frame before the failure. The body is gone after that, and the camera
                  // must not follow an empty position.
                  lastView = layer->getCamera()->getCenter().y;
                  return false;
              }),
              0);
    EXPECT_GT(lastView, 1000.0f);  // the car went off the track high up
    EXPECT_EQ(layer->getCamera()->getCenter().y, lastView);
    EXPECT_EQ(layer->getCamera()->getEye().y, lastView);
}

TEST_F(GameplayTest, TheHudShowsOneHeartPerLifeAtEveryMoment) {
    GameLayer* layer = play(1552);
    int frame = 0;
    int wrongAt = -1;
    bool gained = false;
    const int toFail = framesUntil([&] {
        ++frame;
        const auto hearts = onHud("GAMEPLAY/Heart.png");
        // Three counts must agree in each frame: the lives, the layer's list of hearts and the
        // pictures on the HUD. Only the first mismatch is kept, so a failure names the frame where
        // it began.
        if (wrongAt < 0 &&
            (hearts != static_cast<std::size_t>(layer->getLives()) || layer->getHearts().size() != hearts))
            wrongAt = frame;
        gained = gained || layer->getLives() == 4;
        return layer->isFailedPopupShown();
    });
    ASSERT_GT(toFail, 0);
    // The level has to hand out a heart for the test to mean anything: 3 lives become 4, and the
    // crash leaves 3.
    EXPECT_TRUE(gained);
    EXPECT_EQ(wrongAt, -1);
    // With the failed pop-up up the HUD shows the lives left.
    EXPECT_EQ(layer->getLives(), 3);
    EXPECT_EQ(onHud("GAMEPLAY/Heart.png"), 3u);
    for (int pickup = 1; pickup <= 900; ++pickup) {
        layer->setUpLife(1);  // what a heart pickup does
        ASSERT_EQ(onHud("GAMEPLAY/Heart.png"), static_cast<std::size_t>(3 + pickup)) << pickup;
    }
    EXPECT_EQ(layer->getHearts().size(), 903u);
    // 3 + 900 hearts make 903, so the last has index 902 and keeps the 20 unit spacing, far below
    // the visible screen. The column neither wraps nor stops growing.
    EXPECT_EQ(layer->getHearts().back()->getPosition().y, (465.0f - 20.0f * 902.0f) * 1024.0f / 480.0f);
}

TEST_F(GameplayTest, NothingEndsTheLevelDuringItsCountdownAndItsEndComesToNothingAfterTheFinish) {
    GameLayer* layer = play(1553);  // the finish line lies below the start
    // The car already meets the finish condition while it stands at the start. The level stays
    // open through all 60 countdown frames and completes on the first one after them.
    frames(60);
    EXPECT_FALSE(layer->isCompletePopupShown());
    EXPECT_EQ(body()->GetType(), b2_dynamicBody);
    frames(1);  // the first frame of the climb
    EXPECT_TRUE(layer->isCompletePopupShown());

    layer = play(801);
    frames(10);
    layer->LevelComplete(nullptr);  // the level is over before the countdown is
    // 50 frames of the countdown would be left, and 60 are run. With the trace emptied first, any
    // "flow" event found must come from a countdown that outlived the level.
    trace.clear();
    frames(60);
    EXPECT_EQ(traceCount("flow"), 0u);
    EXPECT_FALSE(layer->isLayerTouchEnabled());
    EXPECT_EQ(onHud("MENU_IMAGES/ClosingBar.png"), 0u);
    EXPECT_EQ(onHud("MENU_IMAGES/GetSetGopoup.png"), 0u);
}

}  // namespace

namespace {
// Whether the texture cache holds the picture (without loading it).
bool cached(const char* file) {
    return Director::getInstance()->getTextureCache().getTextureForKey(file) != nullptr;
}
}  // namespace

// Decoding a pop-up's pictures on the frame that ends the level stalled it:
// they are loaded during the countdown, and that frame loads no picture.
TEST_F(GameplayTest, ThePopupsPicturesAreLoadedDuringTheCountdownAndNotWhenTheLevelEnds) {
    struct Case {
        int level;
        std::string ending;
    };
    const Case cases[] = {
        {802, "complete"}, {803, "failed"}, {801, "pause"}, {GameConstants::kLastLevel, "game"}};
    // The cases cover the four pop-ups. In each, the count taken at frame 40 must still hold after
    // the pop-up has come in, which also catches a picture that is missing from pictureFiles().
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ending);
        GameLayer* layer = play(c.level);
        frames(40);  // inside the countdown
        for (const char* file : ResultPopups::pictureFiles()) EXPECT_TRUE(cached(file)) << file;
        const std::size_t loaded = Director::getInstance()->getTextureCache().getTextureCount();
        if (c.ending == "pause") {
            frames(60);
            tap({43.2f, 981.3333f});
            ASSERT_TRUE(layer->isPausePopupShown());
        } else if (c.ending == "game") {
            // Completing the last level moves the number past kLastLevel, which is what brings up
            // the end-of-game pop-up instead of the usual one.
            layer->LevelComplete(nullptr);
            ASSERT_GT(layer->getLevelNumber(), GameConstants::kLastLevel);
        } else {
            ASSERT_GT(
                framesUntil([&] { return layer->isCompletePopupShown() || layer->isFailedPopupShown(); }), 0);
            EXPECT_EQ(layer->isCompletePopupShown(), c.ending == "complete");
        }
        frames(60);  // the pop-up's entrance
        EXPECT_EQ(Director::getInstance()->getTextureCache().getTextureCount(), loaded);
    }
}
