// Whole flows of the game through scripted headless runs: first and second
// launch, the consent panel on the desktop, and a level chosen in the level
// selection and played to its end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"
#include "engine/settings.h"

namespace {

using e2e::RunResult;
using e2e::TempFolder;

RunResult run(const TempFolder& folder, const std::string& script, std::vector<std::string> extra = {}) {
    folder.write("script.txt", script);
    std::vector<std::string> args{"--headless",  "--script",       "script.txt",           "--trace",
                                  "trace.jsonl", "--settings-dir", folder.file("settings")};
    args.insert(args.end(), extra.begin(), extra.end());
    return e2e::runWobbity(args, folder);
}

std::vector<std::string> with(const TempFolder& folder, const std::string& part) {
    std::vector<std::string> found;
    for (const std::string& line : e2e::readLines(folder.file("trace.jsonl"))) {
        if (line.find(part) != std::string::npos) found.push_back(line);
    }
    return found;
}

TEST(GameFlow, FirstLaunchShowsNoAdvertisementAndTheSecondOneDoes) {
    TempFolder folder;
    ASSERT_EQ(run(folder, "wait 5.4\n").status, 0);
    EXPECT_TRUE(with(folder, R"("call":"showInterstitial")").empty());
    // The menu is the running scene from the middle of the fade that begins at five
    // seconds ("frame" counts from 0, and "t" is the time at the frame's start).
    EXPECT_EQ(with(folder, R"("name":"MenuLayer")"),
              (std::vector<std::string>{R"({"frame":311,"t":5.183334,"ev":"scene","name":"MenuLayer"})"}));
    EXPECT_EQ(with(folder, R"("key":"LaunchAds")").size(), 1u);

    ASSERT_EQ(run(folder, "wait 5.4\n").status, 0);
    EXPECT_EQ(with(folder, R"("call":"showInterstitial")"),
              (std::vector<std::string>{
                  R"({"frame":299,"t":4.983334,"ev":"host","call":"showInterstitial","args":[1]})"}));
    EXPECT_TRUE(with(folder, R"("key":"isnotFirstLaunch")").empty());
}

TEST(GameFlow, TheDesktopAnswersTheConsentSwitchWithCaptureOff) {
    TempFolder folder;
    // Menu, settings button, the tick (capture off from the start; the 560 x 500
    // box is centred, so its (400, 285) is (504, 547) on the screen), then close.
    ASSERT_EQ(run(folder, "wait 5.5\ntap 96 238.9\nwait 0.2\ntap 504 547\nwait 0.2\nkey back\n").status, 0);
    const std::vector<std::string> host = with(folder, R"("ev":"host")");
    ASSERT_EQ(host.size(), 2u);
    EXPECT_NE(host[0].find(R"("call":"OnPauseAndResumeSonivex","args":[1])"), std::string::npos);
    EXPECT_NE(host[1].find(R"("call":"OnSonivexStatusFailed")"), std::string::npos);
    EXPECT_EQ(with(folder, R"("name":"SONIVEXSTATUSFALSE")").size(), 1u);
    engine::SettingsStore stored(folder.file("settings"));
    EXPECT_TRUE(stored.hasKey("LastMicStatus"));
    EXPECT_FALSE(stored.getBoolForKey("LastMicStatus", true));
    // The back key closed the panel instead of asking to quit.
    EXPECT_TRUE(with(folder, R"("call":"showExitPopUp")").empty());
}

TEST(GameFlow, ALevelChosenInTheLevelSelectionIsPlayedToTheLevelCompletePopup) {
    TempFolder folder;
    const RunResult result = run(folder,
                                 "wait 5.5\n"
                                 "tap 573.6 236.8\n"  // Play
                                 "wait 1\n"
                                 "tap 204 544\n"  // level 1
                                 "wait 1.5\n"
                                 "tap 384 512\n"  // across to the right wall
                                 "wait 0.5\n"
                                 "tap 384 512\n"  // and back
                                 "wait 3\n",
                                 {"--resources", WOBBITY_E2E_DATA_DIR});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(with(folder, R"("name":"GameScene")").size(), 1u);
    EXPECT_EQ(with(folder, R"("key":"LEVELNUM","type":"int","value":1)").size(), 1u);
    const std::vector<std::string> flow = with(folder, R"("ev":"flow")");
    ASSERT_FALSE(flow.empty());
    EXPECT_NE(flow.back().find(R"("state":"complete","level":1)"), std::string::npos) << flow.back();
    EXPECT_EQ(with(folder, R"("key":"Level","type":"int","value":2)").size(), 1u);
    EXPECT_EQ(with(folder, R"("call":"SubmitScore")").size(), 1u);
    // Every frame of play was traced, and the car went right and came back.
    const std::vector<std::string> play = with(folder, R"("ev":"play")");
    EXPECT_GT(play.size(), 100u);
    bool wentRight = false;
    for (const std::string& line : play)
        wentRight = wentRight || line.find(R"("gravity":[700,0])") != std::string::npos;
    EXPECT_TRUE(wentRight);
}

TEST(GameFlow, LevelOptionStartsStraightInTheLevelAfterTheLaunchSteps) {
    TempFolder folder;
    ASSERT_EQ(
        run(folder, "wait 1.2\nscreenshot level.png\n", {"--resources", WOBBITY_E2E_DATA_DIR, "--level", "1"})
            .status,
        0);
    EXPECT_EQ(with(folder, R"("ev":"scene")"),
              (std::vector<std::string>{R"({"frame":0,"t":0,"ev":"scene","name":"GameScene"})"}));
    EXPECT_EQ(with(folder, R"("key":"isnotFirstLaunch")").size(), 1u);
    EXPECT_EQ(with(folder, R"("state":"running")").size(), 1u);
    const e2e::Picture shot(folder.file("level.png"));
    EXPECT_TRUE(shot.isLoaded());
}

}  // namespace
