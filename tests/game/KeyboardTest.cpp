// The game without a mouse: the keyboard focus on every screen (arrows, Tab,
// Enter, Space; a pad's d-pad and A arrive as the same keys), and the pause
// when the window loses the focus during a level.
#include <gtest/gtest.h>

#include "CreditScreen.h"
#include "GameFixture.h"
#include "GameLayer.h"
#include "GameScene.h"
#include "HelpScene.h"
#include "LevelsScene.h"
#include "MenuLayer.h"
#include "SlidingMenuGrid.h"
#include "SonivexView.h"
#include "engine/director.h"
#include "engine/focus.h"
#include "engine/menu.h"
#include "engine/settings.h"

using namespace engine;

namespace {

class KeyboardTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        seedFirstLaunchSettings();
    }
    // A fresh screen of that kind, running from the next frame on.
    template <typename SceneType>
    SceneType* run() {
        auto* scene = new SceneType();
        if (Director::getInstance()->getRunningScene()) {
            Director::getInstance()->replaceScene(scene, 0.0f);
        } else {
            Director::getInstance()->runWithScene(scene);
        }
        scene->release();
        frames(1);
        return scene;
    }
    GameLayer* play(int level) {
        auto* scene = run<GameScene>();
        scene->onLoadLevel(level);
        frames(1);
        return scene->getGameLayer();
    }
    static void queueKey(KeyCode key, bool pressed) {
        InputEvent input;
        input.kind = pressed ? InputEvent::Kind::KeyPressed : InputEvent::Kind::KeyReleased;
        input.keyCode = static_cast<int>(key);
        Director::getInstance()->queueInput(input);
    }
    // Down in one frame, up in the next.
    void key(KeyCode key) {
        queueKey(key, true);
        frames(1);
        queueKey(key, false);
        frames(1);
    }
    void focusLost() {
        InputEvent input;
        input.kind = InputEvent::Kind::FocusLost;
        Director::getInstance()->queueInput(input);
        frames(1);
    }
    static FocusRing& ring() { return Director::getInstance()->getFocusRing(); }
    static MenuItem* focused() { return ring().getFocusedItem(); }
    static Vec2 centre(const MenuItem* item) {
        return item->convertToWorldSpace(
            {item->getContentSize().width / 2.0f, item->getContentSize().height / 2.0f});
    }
    static Vec2 focusedAt() { return focused() ? centre(focused()) : Vec2(-1.0f, -1.0f); }
};

void expectNear(Vec2 actual, Vec2 expected) {
    EXPECT_NEAR(actual.x, expected.x, 0.5f);
    EXPECT_NEAR(actual.y, expected.y, 0.5f);
}

TEST_F(KeyboardTest, TheMainMenuIsWalkedWithArrowsAndTabAndTheFirstKeyOnlyShowsTheFocus) {
    MenuLayer* menu = run<MenuScene>()->getMenuLayer();
    const std::size_t plainQuads = Director::getInstance()->getLastDrawList().quads.size();
    EXPECT_FALSE(ring().isShown());
    key(KeyCode::Down);
    ASSERT_TRUE(ring().isShown());
    EXPECT_EQ(focused(), menu->getMenu()->getChildByTag(1));  // Play, and nothing pressed
    EXPECT_EQ(runningSceneName(), "MenuScene");
    // The highlight: three frames of four bars over the screen.
    EXPECT_EQ(Director::getInstance()->getLastDrawList().quads.size(), plainQuads + 12);

    const struct {
        KeyCode key;
        Vec2 to;
    } walk[] = {
        {KeyCode::Up, {684.0f, 917.3333f}},    // high score
        {KeyCode::Up, {684.0f, 917.3333f}},    // nothing above: stays
        {KeyCode::Down, {573.6f, 236.8f}},     // Play
        {KeyCode::Left, {288.0f, 238.9333f}},  // credits
        {KeyCode::Left, {96.0f, 238.9333f}},   // settings
        {KeyCode::Down, {67.2f, 64.0f}},       // help
        {KeyCode::Right, {156.0f, 64.0f}},     // sound
        {KeyCode::Tab, {67.2f, 64.0f}},        // help, the last button: Tab goes round
        {KeyCode::Tab, {288.0f, 238.9333f}},   // credits, the first
        {KeyCode::BackTab, {67.2f, 64.0f}},
    };
    for (const auto& step : walk) {
        key(step.key);
        expectNear(focusedAt(), step.to);
    }
    key(KeyCode::Enter);  // help
    frames(60);
    EXPECT_EQ(runningSceneName(), "HelpScene");
}

TEST_F(KeyboardTest, ASwitchKeepsTheFocusOnItsOtherHalfAndATouchHidesTheFocus) {
    MenuLayer* menu = run<MenuScene>()->getMenuLayer();
    ASSERT_TRUE(ring().focus(static_cast<MenuItem*>(menu->getMenu()->getChildByTag(4))));  // music on
    key(KeyCode::Space);
    EXPECT_FALSE(SettingsStore::getInstance()->getBoolForKey("music"));
    EXPECT_EQ(focused(), menu->getMenu()->getChildByTag(5));  // the "off" half, in the same place
    key(KeyCode::Enter);
    EXPECT_TRUE(SettingsStore::getInstance()->getBoolForKey("music"));
    EXPECT_EQ(focused(), menu->getMenu()->getChildByTag(4));
    tap({384.0f, 700.0f});
    EXPECT_FALSE(ring().isShown());
}

TEST_F(KeyboardTest, ThePanelOverTheMenuTakesTheFocusAndGivesItBack) {
    MenuLayer* menu = run<MenuScene>()->getMenuLayer();
    ASSERT_TRUE(ring().focus(static_cast<MenuItem*>(menu->getMenu()->getChildren()[2])));  // settings
    key(KeyCode::Enter);
    ASSERT_TRUE(menu->isPanelOpen());
    frames(1);
    ASSERT_NE(focused(), nullptr);
    EXPECT_NE(focused()->getParent(), menu->getMenu());  // on the panel, the menu beneath is off
    MenuItem* close = nullptr;
    for (Node* child : menu->getSonivexView()->getBoxButton()->getParent()->getChildren()) {
        if (child->getPosition() == Vec2(485.0f, 445.0f)) close = static_cast<MenuItem*>(child);
    }
    for (int i = 0; i < 4 && focused() != close; ++i) key(KeyCode::Tab);
    ASSERT_EQ(focused(), close);
    key(KeyCode::Enter);
    EXPECT_FALSE(menu->isPanelOpen());
    frames(1);
    EXPECT_EQ(focused(), menu->getMenu()->getChildByTag(1));  // back on the menu, at Play
}

TEST_F(KeyboardTest, TheLevelGridStartsOnTheHighestOpenLevelAndSkipsTheLockedOnes) {
    SettingsStore::getInstance()->setIntegerForKey("Level", 5);
    LevelsLayer* levels = run<LevelsScene>()->getLevelsLayer();
    const auto& items = levels->getGrid()->getItems();
    key(KeyCode::Right);
    EXPECT_EQ(focused(), items[4].get());  // level 5
    key(KeyCode::Right);
    EXPECT_EQ(focused(), items[2].get());  // level 6 is locked: the nearest open one that way
    key(KeyCode::Left);
    EXPECT_EQ(focused(), items[1].get());
    key(KeyCode::Up);
    expectNear(focusedAt(), {48.0f, 704.0f});  // the home button
    key(KeyCode::Down);
    EXPECT_EQ(focused(), items[0].get());
    key(KeyCode::Right);
    ASSERT_EQ(focused()->getTag(), 2);
    key(KeyCode::Enter);
    frames(1);
    EXPECT_EQ(runningSceneName(), "GameScene");
    EXPECT_EQ(SettingsStore::getInstance()->getIntegerForKey("LEVELNUM"), 2);
}

TEST_F(KeyboardTest, RightAndLeftTurnTheGridsPages) {
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    int pressed = 0;
    std::vector<MenuItem*> items;
    for (int i = 0; i < 16; ++i) {
        items.push_back(
            MenuItemImage::create("LEVELSELECTION/LevelUnLock.png", "", [&](Ref*) { ++pressed; }));
    }
    SlidingMenuGrid* grid =
        SlidingMenuGrid::menuWithArray(items, 3, 5, {204.0f, 544.0f}, {192.0f, 117.3333f});
    scene->addChild(grid);
    ASSERT_TRUE(ring().focus(items[2]));  // top right of the first page
    key(KeyCode::Right);
    EXPECT_EQ(focused(), items[15]);
    EXPECT_EQ(grid->getCurrentPage(), 1);
    frames(40);
    EXPECT_NEAR(grid->getPositionX(), 204.0f - 768.0f, 0.01f);
    key(KeyCode::Space);
    EXPECT_EQ(pressed, 1);
    key(KeyCode::Left);
    EXPECT_EQ(grid->getCurrentPage(), 0);
    EXPECT_EQ(focused(), items[2]);
}

TEST_F(KeyboardTest, InPlaySpaceIsTheTapAndThePopupsAreUsedWithKeys) {
    GameLayer* layer = play(801);
    frames(60);
    const float gravity = layer->GetWorld()->GetGravity().x;
    key(KeyCode::Down);
    key(KeyCode::Space);
    EXPECT_EQ(layer->GetWorld()->GetGravity().x, -gravity);  // a tap, not the pause button
    EXPECT_EQ(focused(), nullptr);
    EXPECT_FALSE(layer->isPausePopupShown());

    backKey();  // a pad's B: the keys are in use, the pop-up shows its focus at once
    ASSERT_TRUE(layer->isPausePopupShown());
    frames(30);
    expectNear(focusedAt(), {192.0f, 533.333f});  // resume, once it has risen
    key(KeyCode::Right);
    expectNear(focusedAt(), {312.0f, 554.667f});  // restart
    key(KeyCode::Left);
    key(KeyCode::Space);
    EXPECT_FALSE(layer->isPausePopupShown());
    EXPECT_EQ(focused(), nullptr);

    layer->LevelComplete(nullptr);  // past level 15: the game is complete
    frames(60);
    ASSERT_NE(focused(), nullptr);
    EXPECT_EQ(focused(), layer->getCompletePopup()->getChildren()[1]);  // restart
    key(KeyCode::Enter);
    frames(2);
    auto* again = dynamic_cast<GameScene*>(Director::getInstance()->getRunningScene());
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->getGameLayer(), layer);
    EXPECT_EQ(again->getGameLayer()->getLevelNumber(), 801);
}

TEST_F(KeyboardTest, HelpAndCreditsAreLeftWithEnter) {
    run<HelpScene>();
    key(KeyCode::Enter);  // shows the focus on the one button
    key(KeyCode::Enter);
    frames(60);
    EXPECT_EQ(runningSceneName(), "MenuScene");
    run<CreditScreen>();
    ASSERT_EQ(runningSceneName(), "CreditScreen");
    frames(1);
    expectNear(focusedAt(), {380.0f, 250.0f});  // still shown from the help screen: on the back button
    key(KeyCode::Enter);
    frames(1);
    EXPECT_EQ(runningSceneName(), "MenuScene");
}

TEST_F(KeyboardTest, LosingTheWindowFocusPausesALevelInPlayOnly) {
    run<MenuScene>();
    focusLost();
    EXPECT_EQ(runningSceneName(), "MenuScene");

    GameLayer* layer = play(801);
    frames(30);  // the countdown counts as play: the pause button is there
    trace.clear();
    focusLost();
    EXPECT_TRUE(layer->isPausePopupShown());
    EXPECT_EQ(effectsPlayed(), (std::vector<std::string>{"sfx_click.mp3", "sfx_Pause.mp3"}));
    focusLost();  // already paused
    EXPECT_EQ(effectsPlayed().size(), 2u);

    GameLayer* failed = play(803);
    for (int i = 0; i < 2000 && !failed->isFailedPopupShown(); ++i) frames(1);
    ASSERT_TRUE(failed->isFailedPopupShown());
    focusLost();
    EXPECT_FALSE(failed->isPausePopupShown());
}

}  // namespace
