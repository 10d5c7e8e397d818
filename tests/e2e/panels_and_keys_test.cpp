// The desktop's own panels (the quit question, the best scores) and the game
// played with keys alone, through scripted headless runs of the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e_support.h"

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

// The menu is up after 5.5 s; Play, the trophy and the quit question's buttons in design points.
constexpr const char* kMenu = "wait 5.5\n";
constexpr const char* kTapPlay = "tap 573.6 236.8\n";
constexpr const char* kTapYes = "tap 254 462\n";
constexpr const char* kTapNo = "tap 514 462\n";

TEST(Panels, TheQuitQuestionIsAnsweredByTouchAndKeysWhileTheFrameLoopRuns) {
    // The tap on Play under the question hides the keyboard focus: the first key shows it, on No.
    const struct {
        const char* name;
        std::string answer;
        bool quits;
    } cases[] = {
        {"tap no", kTapNo, false},
        {"back key", "key back\n", false},
        {"enter, enter", "key enter\nkey enter\n", false},
        {"left, left to yes, enter", "key left\nkey left\nkey enter\n", true},
        {"tap yes", kTapYes, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        // A tap on Play while the question is up goes nowhere. After a no the
        // back key asks again and Play leads on; after a yes nothing more happens.
        const RunResult result =
            run(folder, std::string(kMenu) + "key back\nwait 0.3\n" + kTapPlay + c.answer +
                            "wait 0.5\nkey back\nwait 0.2\nkey back\nwait 0.2\n" + kTapPlay + "wait 1\n");
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(with(folder, R"("call":"showExitPopUp")").size(), c.quits ? 1u : 2u);
        EXPECT_EQ(with(folder, R"("name":"LevelsScene")").size(), c.quits ? 0u : 1u);
    }
}

TEST(Panels, TheBestScoresShowOverTheMenuAndTheBackButtonClosesThem) {
    TempFolder folder;
    folder.write("settings/leaderboard.txt", "120\n3400\n75\n");
    const RunResult result =
        run(folder, std::string(kMenu) + "tap 684 917.3\nwait 0.3\nscreenshot scores.png\n" + kTapPlay +
                        "tap 384 294\nwait 0.2\n" + kTapPlay + "wait 1\n");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(with(folder, R"("call":"ShowLeaderboard","args":[1])").size(), 1u);
    EXPECT_EQ(with(folder, R"("name":"LevelsScene")").size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(folder.file("scores.png")));
}

TEST(Keys, TheWholeWayFromTheMenuToAPausedLevelAndHomeWithKeysAlone) {
    TempFolder folder;
    const RunResult result = run(folder, std::string(kMenu) +
                                             "key down\n"   // shows the focus, on Play
                                             "key enter\n"  // the level selection
                                             "wait 1.5\n"
                                             "key enter\n"  // level 1, the highest open one
                                             "wait 2\n"
                                             "key space\n"   // the tap
                                             "focus-lost\n"  // the player switches away: paused
                                             "wait 0.5\n"
                                             "key up\n"  // resume, then up to home
                                             "key enter\n"
                                             "wait 0.5\n");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(with(folder, R"("ev":"scene")").size(), 5u);  // loading, menu, levels, game, menu
    EXPECT_EQ(with(folder, R"("name":"LevelsScene")").size(), 1u);
    EXPECT_EQ(with(folder, R"("name":"GameScene")").size(), 1u);
    EXPECT_EQ(with(folder, R"("name":"FOCUSLOST")").size(), 1u);
    EXPECT_EQ(with(folder, R"("state":"paused","level":1)").size(), 1u);
    EXPECT_EQ(with(folder, R"("name":"MenuScene")").size(), 1u);
}

}  // namespace
