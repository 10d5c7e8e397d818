// Launch: the settings it writes, the loading screen, the launch advertisement
// and the trips to the background.
#include <gtest/gtest.h>

#include "AppDelegate.h"
#include "GameFixture.h"
#include "engine/clock.h"
#include "engine/director.h"
#include "engine/log.h"
#include "engine/settings.h"
#include "engine/texture.h"

using namespace engine;

namespace {

// Runs the app delegate through a launch on a headless backend and checks what that leaves behind:
// settings written, running scene, advertisement requests, sound calls. Tests prepare the settings
// store first, then call launch(), then step frames. Sixty frames make one second, so a deadline
// can be checked to the exact frame. What happened is read from the fixture's trace, the host's
// call list and the backend's sound calls.
class LaunchTest : public GameTest {
  protected:
    // Keeps the order of the writes and any repeats, so comparing with a list also catches a key
    // written twice.
    std::vector<std::string> settingsWritten() const {
        std::vector<std::string> keys;
        for (const Record& r : trace) {
            if (r.ev == "setting") keys.push_back(std::get<std::string>(r.fields.at(0).second));
        }
        return keys;
    }
    void launch() {
        // Drops the writes a test made while preparing the store, so settingsWritten() lists those
        // of the launch alone.
        trace.clear();
        ASSERT_TRUE(app.launch());
    }
    AppDelegate app;
};

TEST_F(LaunchTest, FirstLaunchSeedsTheSettingsAndShowsNoAdvertisement) {
    launch();
    EXPECT_EQ(settingsWritten(), (std::vector<std::string>{"isnotFirstLaunch", "isCheck_PointCrossed",
                                                           "sound", "music", "Level", "TotalScore"}));
    auto* settings = SettingsStore::getInstance();
    EXPECT_TRUE(settings->getBoolForKey("isnotFirstLaunch"));
    // The default is the opposite of the expected value: a missing key would read true and fail
    // here. The -1 for TotalScore does the same job.
    EXPECT_FALSE(settings->getBoolForKey("isCheck_PointCrossed", true));
    EXPECT_TRUE(settings->getBoolForKey("sound"));
    EXPECT_TRUE(settings->getBoolForKey("music"));
    EXPECT_EQ(settings->getIntegerForKey("Level"), 1);
    EXPECT_EQ(settings->getIntegerForKey("TotalScore", -1), 0);
    EXPECT_EQ(runningSceneName(), "LoadingScene");
    EXPECT_EQ(Director::getInstance()->getViewName(), "Wobbity");

    seconds(5.0);
    EXPECT_TRUE(settings->getBoolForKey("LaunchAds"));
    EXPECT_EQ(host.count("showInterstitial"), 0u);
    // The six seeded keys plus LaunchAds, which is set during the five seconds.
    EXPECT_EQ(settings->keyCount(), 7u);
}

TEST_F(LaunchTest, LaterLaunchKeepsThePlayersChoicesAndAsksForOneAdvertisement) {
    auto* settings = SettingsStore::getInstance();
    settings->setBoolForKey("isnotFirstLaunch", true);
    settings->setBoolForKey("isCheck_PointCrossed", false);
    settings->setBoolForKey("music", false);
    settings->setBoolForKey("sound", true);
    settings->setIntegerForKey("Level", 5);
    settings->setIntegerForKey("TotalScore", 480);
    settings->setBoolForKey("LaunchAds", true);
    launch();
    // TotalScore goes back to 0 on this launch too, so the 480 is lost, while Level and the two
    // switches are not written at all.
    EXPECT_EQ(settingsWritten(), (std::vector<std::string>{"TotalScore"}));
    EXPECT_FALSE(settings->getBoolForKey("music"));
    EXPECT_EQ(settings->getIntegerForKey("Level"), 5);
    EXPECT_EQ(settings->getIntegerForKey("TotalScore", -1), 0);

    // 299 frames are one short of five seconds, so the request is pinned to frame 300.
    frames(299);
    EXPECT_EQ(host.count("showInterstitial"), 0u);
    frames(1);  // five seconds
    EXPECT_EQ(host.calls, (std::vector<std::string>{"showInterstitial(1)"}));
    // Two more seconds show that the request is not repeated.
    seconds(2.0);
    EXPECT_EQ(host.count("showInterstitial"), 1u);
}

TEST_F(LaunchTest, AFirstLaunchSavesItsSettingsInOneStep) {
    int saves = 0;
    // The hook hears of every file step of a save; counting just the opening of the temporary file
    // gives one per save. Returning 0 lets the step go ahead.
    SettingsStore::setFaultHookForTesting([&](SettingsFileStep step) {
        saves += step == SettingsFileStep::OpenTemporary ? 1 : 0;
        return 0;
    });
    launch();
    // The hook refers to a local variable, so it must be gone before the test returns.
    SettingsStore::setFaultHookForTesting({});
    EXPECT_EQ(saves, 1);
    // A second store on the same directory reads the file, which proves the six keys were saved
    // and are not just in memory.
    EXPECT_EQ(SettingsStore(settingsDir).keyCount(), 6u);
}

// A file of an earlier version, cut short after its first key: the missing
// seeded keys get their first-launch values, with one line naming them.
TEST_F(LaunchTest, ALaterLaunchFillsInTheSeededKeysThatAreMissing) {
    auto* settings = SettingsStore::getInstance();
    settings->setBoolForKey("isnotFirstLaunch", true);
    settings->setBoolForKey("music", false);
    std::vector<std::string> problems;
    // Collects warnings and worse, so ordinary log lines don't upset the count of one below. Like
    // the fault hook, it refers to a local and is removed right after the launch.
    setLogSink([&](LogLevel level, const std::string& line) {
        if (level >= LogLevel::Warning) problems.push_back(line);
    });
    launch();
    setLogSink({});
    // The two keys set above are left out, and the rest keep the order of a first launch.
    EXPECT_EQ(settingsWritten(),
              (std::vector<std::string>{"isCheck_PointCrossed", "sound", "Level", "TotalScore"}));
    SettingsStore stored(settingsDir);
    EXPECT_FALSE(stored.getBoolForKey("isCheck_PointCrossed", true));
    EXPECT_TRUE(stored.getBoolForKey("sound"));
    EXPECT_FALSE(stored.getBoolForKey("music", true));  // the player's choice stays
    EXPECT_EQ(stored.getIntegerForKey("Level"), 1);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find(R"(lacked "isCheck_PointCrossed", "sound", "Level")"), std::string::npos)
        << problems[0];
}

TEST_F(LaunchTest, TheMenuIsShownFiveSecondsAndAFadeAfterLaunchAndTheLoadingPictureIsDropped) {
    launch();
    EXPECT_NE(Director::getInstance()->getTextureCache().getTextureForKey("loading.png"), nullptr);
    backKey();  // the loading screen hears no keys
    // The fade begins at 5.0 s and lasts 0.4 s, with the scenes changing at its midpoint, 12
    // frames in. This stops one frame before that change.
    frames(299 + 11);
    EXPECT_EQ(runningSceneName(), "LoadingScene");
    frames(1);  // 5.2 s: the menu takes over under full black
    EXPECT_EQ(runningSceneName(), "MenuLayer");
    frames(12);  // 5.4 s: the fade is over
    EXPECT_FALSE(Director::getInstance()->isInTransition());
    EXPECT_EQ(tracedScenes(), (std::vector<std::string>{"LoadingScene", "MenuLayer"}));
    // Looked up after the fade, when the loading screen that used the picture is gone.
    EXPECT_EQ(Director::getInstance()->getTextureCache().getTextureForKey("loading.png"), nullptr);
    // The back key pressed during loading was not kept for the menu either, where it could have
    // asked for the exit pop-up.
    EXPECT_EQ(host.count("showExitPopUp"), 0u);
}

TEST_F(LaunchTest, ElevenSoundsArePreloadedInOrder) {
    launch();
    std::vector<std::string> preloaded;
    for (const SoundCall& call : backend->getSoundCalls()) {
        // Keeps the part after the last slash, so the asset directory doesn't matter. Without a
        // slash, npos + 1 wraps to 0 and the whole path is kept.
        if (call.op == "preload") preloaded.push_back(call.path.substr(call.path.rfind('/') + 1));
    }
    EXPECT_EQ(preloaded,
              (std::vector<std::string>{
                  "sfx_click.mp3", "sfx_levelfail.mp3", "sfx_transition.mp3", "wobbity_GameTune.mp3",
                  "wobbity_menutune.mp3", "sfx_gameComplete.mp3", "sfx_levelComp-lete.mp3",
                  "sfx_powerCollection.mp3", "sfx_piano.mp3", "sfx_points.mp3", "sfx_Pause.mp3",
                  "sfx_piano_B4.mp3", "sfx_piano_D5.mp3", "sfx_piano_G5.mp3", "sfx_piano_A5.mp3",
                  "sfx_tap.mp3", "sfx_land.mp3", "sfx_crash.mp3"}));
    // The two tunes among them only ever play as music: the backend must not decode them as effects.
    std::vector<std::string> tunes;
    for (const SoundCall& call : backend->getSoundCalls()) {
        if (call.op == "preload-music") tunes.push_back(call.path.substr(call.path.rfind('/') + 1));
    }
    EXPECT_EQ(tunes, (std::vector<std::string>{"wobbity_GameTune.mp3", "wobbity_menutune.mp3"}));
}

TEST_F(LaunchTest, BackgroundStopsTheFrameLoopAndForegroundRestartsTheAdvertisementWait) {
    // A fixed noon makes the stored start time exact: 12 * 3600 = 43200 seconds.
    setLocalTimeOfDaySource([] { return 12 * 3600; });
    launch();
    // Six seconds are past the fade to the menu, which ends at 5.4 s.
    seconds(6.0);
    const auto framesBefore = Director::getInstance()->getTotalFrames();
    app.enterBackground();
    frames(30);
    EXPECT_EQ(Director::getInstance()->getTotalFrames(), framesBefore);
    EXPECT_EQ(backend->getSoundCalls().back().op, "pause");
    app.enterForeground();
    EXPECT_EQ(backend->getSoundCalls().back().op, "resume");
    EXPECT_EQ(SettingsStore::getInstance()->getIntegerForKey("LAUNCHADSTARTTIME"), 12 * 3600);
    frames(1);
    // One frame, not 31: the time in the background is not caught up.
    EXPECT_EQ(Director::getInstance()->getTotalFrames(), framesBefore + 1);
    EXPECT_EQ(runningSceneName(), "MenuLayer");
    // The time source is shared by the whole process, so the default is put back for later tests.
    setLocalTimeOfDaySource({});
}

TEST_F(LaunchTest, ComingBackToAPausedLevelLeavesItsMusicPausedUntilTheResume) {
    ASSERT_TRUE(app.launchIntoLevel(801));
    // Reads the whole record on each call, so the expected lists below grow from the start of the
    // test.
    const auto musicOps = [&] {
        std::vector<std::string> ops;
        for (const SoundCall& call : backend->getSoundCalls()) {
            if (call.op == "pause" || call.op == "resume") ops.push_back(call.op);
        }
        return ops;
    };
    frames(90);
    app.enterBackground();  // while the level runs: the music comes back with it
    app.enterForeground();
    EXPECT_EQ(musicOps(), (std::vector<std::string>{"pause", "resume"}));
    frames(10);
    tap({43.2f, 981.3333f});  // pause
    app.enterBackground();
    app.enterForeground();
    // Gives a late resume time to show up, and lets the pop-up rise to where its resume button is
    // tapped below.
    frames(30);
    // The third entry is the player's pause, the fourth the trip to the background. Coming back
    // adds no resume.
    EXPECT_EQ(musicOps(), (std::vector<std::string>{"pause", "resume", "pause", "pause"}));
    tap({192.0f, 533.333f});  // resume
    EXPECT_EQ(musicOps().back(), "resume");
    EXPECT_EQ(musicOps().size(), 5u);
}

}  // namespace
