// The desktop's host services: what each request records, the local
// leaderboard of verified runs, and the consent switch's answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <filesystem>

#include "Replay.h"
#include "desktop_services.h"
#include "e2e_support.h"
#include "engine/director.h"
#include "engine/event.h"
#include "engine/files.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/settings.h"
#include "engine/trace.h"
#include "headless_backend.h"
#include "leaderboard.h"

namespace {

// Lives on the stack here; the game's own copy is kept for the whole process.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class Services final : public desktop::DesktopInterfaceManager {
  public:
    using DesktopInterfaceManager::DesktopInterfaceManager;
};
#pragma GCC diagnostic pop

class DesktopServicesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::setTraceSink([this](const std::string& ev, const engine::TraceFields& fields) {
            if (ev == "host") calls.push_back(std::get<std::string>(fields.at(0).second));
            if (ev == "event") events.push_back(std::get<std::string>(fields.at(0).second));
        });
    }
    void TearDown() override { engine::setTraceSink({}); }

    e2e::TempFolder folder;
    std::vector<std::string> calls;
    std::vector<std::string> events;
};

// A finished run of the level, as the game keeps it in replays/levelN.best; its hash.
std::uint64_t keepBestRun(const e2e::TempFolder& folder, int level, int score, long long steps) {
    Replay run;
    run.level = level;
    run.levelHash = levelFileHash(level).value_or(0);
    run.outcome = RunOutcome::Complete;
    run.score = score;
    run.steps = steps;
    run.frames.push_back({0x3c888889u, static_cast<std::uint32_t>(steps)});
    const std::string text = writeReplay(run);
    std::filesystem::create_directories(folder.path() / "replays");
    folder.write("replays/level" + std::to_string(level) + ".best", text);
    return fnv1a64(text);
}

// Scores reach the board only as verified runs with their replays: a plain
// submission is recorded and kept nowhere; each level holds one place.
TEST_F(DesktopServicesTest, TheLeaderboardHoldsVerifiedRunsWithTheirReplaysOnly) {
    engine::FileUtils::getInstance()->setSearchPaths({WOBBITY_RESOURCES_DIR});
    {
        Services services(true, folder.path().string());
        for (int score : {50, 10, 700}) services.SubmitScore(1, score);
        EXPECT_TRUE(services.readLeaderboard().empty());
        EXPECT_FALSE(std::filesystem::exists(services.leaderboardPath()));
    }
    const desktop::Leaderboard board(folder.path().string());
    for (int level = 1; level <= 12; ++level) {
        const int score = level * 100;
        EXPECT_TRUE(board.addVerifiedRun({level, score, 900, keepBestRun(folder, level, score, 900)}));
    }
    // A better run of level 2 takes the place of the old one.
    EXPECT_TRUE(board.addVerifiedRun({2, 5000, 800, keepBestRun(folder, 2, 5000, 800)}));
    Services later(true, folder.path().string());
    EXPECT_EQ(later.readLeaderboard(),
              (std::vector<int>{5000, 1200, 1100, 1000, 900, 800, 700, 600, 500, 400}));
    EXPECT_EQ(board.read().size(), 12u);
    EXPECT_EQ(calls.front(), "SubmitScore");
}

// A board edited by hand, of another format, or with an entry that its replay
// does not back is refused, each with one line; what stands is still shown.
TEST_F(DesktopServicesTest, AnEditedLeaderboardOrAnEntryWithoutItsReplayIsRefusedWithALine) {
    engine::FileUtils::getInstance()->setSearchPaths({WOBBITY_RESOURCES_DIR});
    std::vector<std::string> warnings;
    engine::setLogSink([&warnings](engine::LogLevel level, const std::string& line) {
        if (level >= engine::LogLevel::Warning) warnings.push_back(line);
    });
    const desktop::Leaderboard board(folder.path().string());
    const std::uint64_t three = keepBestRun(folder, 3, 2040, 2021);
    const std::uint64_t four = keepBestRun(folder, 4, 45, 1500);
    const std::string good = desktop::writeBoard({{3, 2040, 2021, three}, {4, 45, 1500, four}});
    const auto withScore = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const struct {
        std::string board;
        std::vector<int> shown;
        const char* says;
    } cases[] = {
        {good, {2040, 45}, nullptr},
        {withScore("run 3 2040", "run 3 9040"), {}, "edited by hand or damaged"},
        {"120\n3400\n75\n", {}, "not a board of verified runs"},
        {desktop::writeBoard({{3, 9040, 2021, three}, {4, 45, 1500, four}}),
         {45},
         "does not match its replay"},
        {desktop::writeBoard({{3, 2040, 2021, four}, {4, 45, 1500, four}}),
         {45},
         "is not the run its replay holds"},
        {desktop::writeBoard({{5, 3000, 900, three}, {4, 45, 1500, four}}), {45}, "has no replay"},
    };
    for (const auto& c : cases) {
        warnings.clear();
        folder.write("leaderboard.txt", c.board);
        EXPECT_EQ(board.bestScores(), c.shown) << c.board;
        ASSERT_EQ(warnings.size(), c.says ? 1u : 0u) << c.board;
        if (c.says) {
            EXPECT_NE(warnings[0].find(c.says), std::string::npos) << warnings[0];
        }
    }
    // A replay of the level as it was before its file changed no longer backs its entry.
    folder.write("leaderboard.txt", good);
    std::string replay = e2e::readFile(folder.file("replays/level3.best"));
    Replay edited;
    std::string error;
    ASSERT_TRUE(readReplay(replay, edited, error)) << error;
    edited.levelHash ^= 1;
    const std::string otherVersion = writeReplay(edited);
    folder.write("replays/level3.best", otherVersion);
    folder.write("leaderboard.txt", desktop::writeBoard({{3, 2040, 2021, fnv1a64(otherVersion)}}));
    warnings.clear();
    EXPECT_TRUE(board.bestScores().empty());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("another version of its level"), std::string::npos) << warnings[0];
    engine::setLogSink({});
}

TEST_F(DesktopServicesTest, TheConsentSwitchIsAnsweredOnTheNextFrameWithCaptureOff) {
    auto* director = engine::Director::getInstance();
    director->setBackend(std::make_unique<engine::HeadlessBackend>());
    auto* settings = engine::SettingsStore::getInstance();
    settings->setDirectory(folder.file("settings"));
    settings->setBoolForKey("LastMicStatus", true);
    Services services(true, folder.path().string());
    services.OnPauseAndResumeSonivex(1);
    EXPECT_TRUE(events.empty());
    services.deliverAnswers();
    EXPECT_EQ(events, (std::vector<std::string>{"SONIVEXSTATUSFALSE"}));
    EXPECT_FALSE(settings->getBoolForKey("LastMicStatus", true));
    services.deliverAnswers();  // one request, one answer
    EXPECT_EQ(events.size(), 1u);
    services.showExitPopUp();  // no screen to show the question on: recorded only
    EXPECT_EQ(calls, (std::vector<std::string>{"OnPauseAndResumeSonivex", "OnSonivexStatusFailed",
                                               "showExitPopUp"}));
    director->reset();
    settings->setDirectory("");
}

}  // namespace
