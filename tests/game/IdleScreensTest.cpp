// Screens that wait for the player: once their entrance is over nothing is
// scheduled or running, so a window draws them once and then sleeps; a tap
// that changes them is drawn.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "GameFixture.h"
#include "GameLayer.h"
#include "GameScene.h"
#include "MenuLayer.h"
#include "MenuPlaces.h"
#include "engine/director.h"
#include "engine/settings.h"
#include "headless_backend.h"

using namespace engine;

namespace {

using namespace menu_places;
const Vec2 kPause{43.2f, 981.3333f};

class IdleScreensTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        seedFirstLaunchSettings();
        Director::getInstance()->setDrawOnlyOnChange(true);
    }
    void openMenu() {
        auto* scene = new MenuScene();
        Director::getInstance()->runWithScene(scene);
        scene->release();
        frames(1);
    }
    GameLayer* play(int level) {
        if (Director::getInstance()->getRunningScene()) {
            Director::getInstance()->reset();
            auto fresh = std::make_unique<HeadlessBackend>();
            backend = fresh.get();
            Director::getInstance()->setBackend(std::move(fresh));
            Director::getInstance()->setDrawOnlyOnChange(true);
        }
        auto* scene = new GameScene();
        Director::getInstance()->runWithScene(scene);
        scene->release();
        scene->onLoadLevel(level);
        return scene->getGameLayer();
    }
    // Runs frames until the director is idle; false when it is not within the limit.
    bool settles(int limit = 600) {
        for (int i = 0; i < limit; ++i) {
            if (Director::getInstance()->isIdle()) return true;
            frames(1);
        }
        return Director::getInstance()->isIdle();
    }
    // An idle screen stays idle and is not drawn again over two seconds.
    void staysStill(const std::string& screen) {
        ASSERT_TRUE(settles()) << screen << " never became idle";
        const std::size_t drawn = backend->getFramesRendered();
        const DrawList shown = backend->getLastFrame();
        frames(120);
        EXPECT_TRUE(Director::getInstance()->isIdle()) << screen;
        EXPECT_EQ(backend->getFramesRendered(), drawn) << screen;
        // What the frames built (and a screenshot would save) is what is on screen.
        const auto& now = Director::getInstance()->getLastDrawList().quads;
        ASSERT_EQ(now.size(), shown.quads.size()) << screen;
        for (std::size_t i = 0; i < now.size(); ++i)
            EXPECT_EQ(now[i].texture, shown.quads[i].texture) << screen;
    }
};

TEST_F(IdleScreensTest, MenuHelpCreditsConsentPanelAndLevelSelectionSleepOnceSettled) {
    openMenu();
    staysStill("menu");
    // A tap that changes the menu (the sound switch) is drawn, then it sleeps again.
    const std::size_t before = backend->getFramesRendered();
    tap(kSoundSwitch);
    EXPECT_GT(backend->getFramesRendered(), before);
    staysStill("menu after the sound switch");
    // A tap on nothing changes nothing and draws nothing.
    const std::size_t still = backend->getFramesRendered();
    tap({500.0f, 600.0f});
    EXPECT_EQ(backend->getFramesRendered(), still);

    tap(kSettings);
    staysStill("consent panel");
    backKey();
    staysStill("menu after the panel");

    tap(kHelp);
    staysStill("help");
    ASSERT_EQ(runningSceneName(), "HelpScene");
    tap({384.0f, 512.0f});
    staysStill("menu after help");

    tap(kCredits);
    staysStill("credits");
    ASSERT_EQ(runningSceneName(), "CreditScreen");
    backKey();
    staysStill("menu after the credits");

    tap(kPlay);
    staysStill("level selection");
    EXPECT_EQ(runningSceneName(), "LevelsScene");
}

TEST_F(IdleScreensTest, APausedLevelAndAFinishedOneSleepWhileAPlayedOneDrawsEveryFrame) {
    GameLayer* layer = play(801);
    frames(90);
    const std::size_t playing = backend->getFramesRendered();
    frames(30);
    EXPECT_FALSE(Director::getInstance()->isIdle());
    EXPECT_EQ(backend->getFramesRendered(), playing + 30);
    tap(kPause);
    ASSERT_TRUE(layer->isPausePopupShown());
    staysStill("pause pop-up");

    GameLayer* finished = play(802);
    for (int i = 0; i < 3000 && !finished->isCompletePopupShown(); ++i) frames(1);
    ASSERT_TRUE(finished->isCompletePopupShown());
    staysStill("level-complete pop-up");

    GameLayer* failed = play(803);
    for (int i = 0; i < 3000 && !failed->isFailedPopupShown(); ++i) frames(1);
    ASSERT_TRUE(failed->isFailedPopupShown());
    staysStill("level-failed pop-up");
}

}  // namespace
