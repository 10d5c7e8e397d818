// The main menu, the consent panel, and the help and credits round trips.
#include <gtest/gtest.h>

#include "AppDelegate.h"
#include "GameFixture.h"
#include "MenuLayer.h"
#include "MenuPlaces.h"
#include "SonivexView.h"
#include "engine/director.h"
#include "engine/menu.h"
#include "engine/settings.h"

using namespace engine;

namespace {

using namespace menu_places;
// The consent panel's buttons, in screen points (the box is centred on the screen).
Vec2 onPanel(const SonivexView* panel, Vec2 inBox) {
    // The check-box button's grandparent is the box itself, so inBox is read in the box's own
    // coordinates and turned into the point that tap() takes.
    const Node* box = panel->getBoxButton()->getParent()->getParent();
    return box->convertToWorldSpace(inBox);
}

class MenuTest : public GameTest {
  protected:
    // The settings are written after the base set-up and before a menu exists, because a new
    // MenuLayer already shows its switches by them. A test that needs another value overwrites the
    // key before it builds the menu or opens the panel.
    void SetUp() override {
        GameTest::SetUp();
        seedFirstLaunchSettings();
    }
    // The director keeps the running scene, so the creator's reference is dropped at once and the
    // returned layer lives only as long as that scene. Sounds and trace from entering are cleared
    // after the first frame, so later counts start from zero; host.calls is left as it is.
    MenuLayer* openMenu() {
        auto* scene = new MenuScene();
        Director::getInstance()->runWithScene(scene);
        scene->release();
        frames(1);
        trace.clear();
        backend->clearSoundCalls();
        return scene->getMenuLayer();
    }
    // Each switch is a pair of menu items of which one shows: tags 2 and 3 are sound on and off, 4
    // and 5 music on and off.
    bool visible(MenuLayer* menu, int tag) { return menu->getMenu()->getChildByTag(tag)->isVisible(); }
    std::size_t clicks() const {
        std::size_t n = 0;
        for (const std::string& e : effectsPlayed()) n += e == "sfx_click.mp3";
        return n;
    }
    AppDelegate app;  // the application object the policy button opens pages through
};

// The scene is started by hand because openMenu() would clear the very sound calls under test. The
// order of the first two calls is part of the check: volume first, then the tune.
TEST_F(MenuTest, EnteringWithMusicOnLoopsTheMenuTuneAtFullVolume) {
    auto* scene = new MenuScene();
    Director::getInstance()->runWithScene(scene);
    scene->release();
    const auto& calls = backend->getSoundCalls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].op, "volume");
    EXPECT_FLOAT_EQ(calls[0].gain, 1.0f);
    EXPECT_EQ(calls[1].op, "music");
    EXPECT_TRUE(calls[1].loop);
    EXPECT_NE(calls[1].path.find("wobbity_menutune.mp3"), std::string::npos);
}

// The layer is built without a scene, so this test owns the creator's reference and releases it
// itself at the end.
TEST_F(MenuTest, EnteringWithMusicOffLeavesTheMusicAlone) {
    SettingsStore::getInstance()->setBoolForKey("music", false);
    MenuLayer* menu = new MenuLayer();
    for (const SoundCall& call : backend->getSoundCalls()) EXPECT_NE(call.op, "music");
    EXPECT_FALSE(menu->getMenu()->getChildByTag(4)->isVisible());
    EXPECT_TRUE(menu->getMenu()->getChildByTag(5)->isVisible());
    menu->release();
}

// Music switched back on is played without looping, unlike the looped start on entering the menu.
// back() reads the newest sound call, so each tap is judged by its own effect.
TEST_F(MenuTest, MusicSwitchStopsAndThenPlaysTheTuneOnceWithoutClicking) {
    MenuLayer* menu = openMenu();
    tap(kMusicSwitch);
    EXPECT_FALSE(SettingsStore::getInstance()->getBoolForKey("music"));
    EXPECT_EQ(backend->getSoundCalls().back().op, "stop");
    EXPECT_FALSE(visible(menu, 4));
    EXPECT_TRUE(visible(menu, 5));
    tap(kMusicSwitch);
    EXPECT_TRUE(SettingsStore::getInstance()->getBoolForKey("music"));
    EXPECT_EQ(backend->getSoundCalls().back().op, "music");
    EXPECT_FALSE(backend->getSoundCalls().back().loop);
    EXPECT_TRUE(visible(menu, 4));
    EXPECT_FALSE(visible(menu, 5));
    EXPECT_EQ(clicks(), 0u);
}

TEST_F(MenuTest, SoundSwitchSilencesEveryButton) {
    MenuLayer* menu = openMenu();
    tap(kSoundSwitch);
    EXPECT_FALSE(SettingsStore::getInstance()->getBoolForKey("sound"));
    EXPECT_FALSE(visible(menu, 2));
    EXPECT_TRUE(visible(menu, 3));
    // The host call checked below shows that this tap arrived, so a click count of zero means
    // silence and not a missed button.
    tap(kHighScore);
    tap(kSettings);
    EXPECT_EQ(clicks(), 0u);
    EXPECT_EQ(host.count("ShowLeaderboard"), 1u);
    backKey();  // closes the panel
    tap(kSoundSwitch);
    EXPECT_TRUE(visible(menu, 2));
    EXPECT_FALSE(visible(menu, 3));
    EXPECT_EQ(clicks(), 0u);  // the switch itself never clicks
}

TEST_F(MenuTest, HighScoreAsksForTheLeaderboardAndStays) {
    openMenu();
    tap(kHighScore);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"ShowLeaderboard(1)"}));
    EXPECT_EQ(clicks(), 1u);
    seconds(1.0);
    EXPECT_EQ(runningSceneName(), "MenuScene");
}

TEST_F(MenuTest, BackKeyAsksTheHostToQuit) {
    openMenu();
    backKey();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"showExitPopUp()"}));
    EXPECT_EQ(runningSceneName(), "MenuScene");
}

TEST_F(MenuTest, PlayWigglesAndFadesToTheLevelSelection) {
    MenuLayer* menu = openMenu();
    tap(kPlay);
    EXPECT_EQ(clicks(), 1u);
    EXPECT_NE(menu->getMenu()->getChildByTag(1)->getRotation(), 0.0f);
    seconds(0.75);
    EXPECT_EQ(runningSceneName(), "LevelsScene");
}

TEST_F(MenuTest, OpenPanelBlocksTheMenuAndTheBackKeyClosesIt) {
    MenuLayer* menu = openMenu();
    tap(kSettings);
    ASSERT_TRUE(menu->isPanelOpen());
    ASSERT_NE(menu->getSonivexView(), nullptr);
    // Emptied so that the check below speaks only of the six blocked taps.
    host.calls.clear();
    for (Vec2 p : {kPlay, kHighScore, kHelp, kCredits, kMusicSwitch, kSoundSwitch}) tap(p);
    seconds(1.0);
    EXPECT_EQ(runningSceneName(), "MenuScene");
    EXPECT_TRUE(SettingsStore::getInstance()->getBoolForKey("music"));
    EXPECT_TRUE(host.calls.empty());
    // With a panel open the back key closes it and goes no further, so the host is not asked to
    // quit. The tap after it shows that the menu is live again.
    backKey();
    EXPECT_FALSE(menu->isPanelOpen());
    EXPECT_EQ(menu->getSonivexView(), nullptr);
    EXPECT_EQ(host.count("showExitPopUp"), 0u);
    tap(kHighScore);
    EXPECT_EQ(host.count("ShowLeaderboard"), 1u);
}

TEST_F(MenuTest, ClosingThePanelSendsTheEventTheMenuHears) {
    MenuLayer* menu = openMenu();
    Director::getInstance()->getEventDispatcher().dispatchCustomEvent(
        "SONIVEXSETTINGS");  // no panel: nothing
    EXPECT_FALSE(menu->isPanelOpen());
    tap(kSettings);
    // The point is the close button in the box's own coordinates. The trace then holds two events:
    // the one sent by hand above and the one the closing panel sends.
    tap(onPanel(menu->getSonivexView(), {485.0f, 445.0f}));
    EXPECT_FALSE(menu->isPanelOpen());
    EXPECT_EQ(menu->getSonivexView(), nullptr);
    EXPECT_EQ(traceCount("event"), 2u);
}

TEST_F(MenuTest, PanelShowsTheLastReportedStateAndWaitsForTheAnswer) {
    MenuLayer* menu = openMenu();
    tap(kSettings);
    SonivexView* panel = menu->getSonivexView();
    EXPECT_TRUE(panel->showsOptedOut());  // nothing reported yet: capture off
    const Vec2 checkBox = onPanel(panel, {400.0f, 285.0f});
    tap(checkBox);
    tap(checkBox);  // a second tap while waiting only clicks
    EXPECT_EQ(host.calls, (std::vector<std::string>{"OnPauseAndResumeSonivex(1)"}));
    EXPECT_TRUE(panel->isRequestPending());
    EXPECT_TRUE(panel->showsOptedOut());  // unchanged until the host answers
    // The test plays the host here. The check box changes only on this answer, so a request to
    // turn capture on, sent as 1, leaves the old state showing until then.
    Director::getInstance()->getEventDispatcher().dispatchCustomEvent("SONIVEXSTATUSTRUE");
    EXPECT_FALSE(panel->isRequestPending());
    EXPECT_FALSE(panel->showsOptedOut());
    tap(checkBox);  // now the empty box: opt out
    EXPECT_EQ(host.calls.back(), "OnPauseAndResumeSonivex(0)");
    // An answer that matches what is shown only ends the wait.
    Director::getInstance()->getEventDispatcher().dispatchCustomEvent("SONIVEXSTATUSTRUE");
    EXPECT_FALSE(panel->isRequestPending());
    EXPECT_FALSE(panel->showsOptedOut());
    EXPECT_EQ(clicks(), 4u);  // settings button and three check-box taps
}

TEST_F(MenuTest, PanelOpensWithCaptureOnWhenTheHostLastSaidSo) {
    // Written before the panel opens, because the panel takes its first state from this key.
    SettingsStore::getInstance()->setBoolForKey("LastMicStatus", true);
    MenuLayer* menu = openMenu();
    tap(kSettings);
    EXPECT_FALSE(menu->getSonivexView()->showsOptedOut());
    EXPECT_TRUE(menu->getSonivexView()->getBoxButton()->isEnabled());
}

TEST_F(MenuTest, PolicyButtonOpensThePrivacyPage) {
    MenuLayer* menu = openMenu();
    tap(kSettings);
    SonivexView* panel = menu->getSonivexView();
    const float w = panel->getBoxButton()->getParent()->getParent()->getContentSize().width;
    tap(onPanel(panel, {w / 2.0f, 65.0f}));
    ASSERT_EQ(backend->getOpenedUrls().size(), 1u);
    // The address is the build's setting.
    EXPECT_EQ(backend->getOpenedUrls()[0], WOBBITY_PRIVACY_POLICY_URL);
}

TEST_F(MenuTest, HelpRoundTrip) {
    openMenu();
    tap(kHelp);
    seconds(0.75);
    EXPECT_EQ(runningSceneName(), "HelpScene");
    // The back key neither leaves the help screen nor clicks. The two clicks counted at the end
    // are the help button and the tap that leaves.
    backKey();
    EXPECT_EQ(runningSceneName(), "HelpScene");
    tap({384.0f, 512.0f});
    seconds(0.75);
    EXPECT_EQ(runningSceneName(), "MenuScene");
    EXPECT_EQ(clicks(), 2u);
    // The menu tune was never stopped, and the new menu plays it again.
    for (const SoundCall& call : backend->getSoundCalls()) EXPECT_NE(call.op, "stop");
}

TEST_F(MenuTest, CreditsBackKeyIsTheBackButtonAndSwitchesAtOnce) {
    openMenu();
    tap(kCredits);
    seconds(0.75);
    ASSERT_EQ(runningSceneName(), "CreditScreen");
    // One frame is enough because leaving the credits has no fade to wait for. The key clicks just
    // as the button does, so two visits give four clicks: two going in and two coming out.
    backKey();
    frames(1);
    EXPECT_EQ(runningSceneName(), "MenuScene");
    tap(kCredits);
    seconds(0.75);
    tap({380.0f, 250.0f});
    frames(1);
    EXPECT_EQ(runningSceneName(), "MenuScene");
    EXPECT_EQ(clicks(), 4u);
}

TEST_F(MenuTest, WithSoundOffNoScreenClicks) {
    SettingsStore::getInstance()->setBoolForKey("sound", false);
    openMenu();
    tap(kHelp);
    seconds(0.75);
    tap({384.0f, 512.0f});
    seconds(0.75);
    tap(kCredits);
    seconds(0.75);
    backKey();
    EXPECT_EQ(clicks(), 0u);
}

}  // namespace
