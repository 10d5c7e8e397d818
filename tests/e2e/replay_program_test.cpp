// Replays through the wobbity program: a finished level leaves its best run,
// which a worker process plays again before its score reaches the
// leaderboard; --replay plays it to the same trace; and the program refuses a
// damaged replay, one that does not end as it claims and one made on another
// version of its level, each with a line.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "Replay.h"
#include "e2e_support.h"

namespace {

using e2e::RunResult;
using e2e::TempFolder;

const std::string kSolution = std::string(WOBBITY_LEVELS_DIR) + "/LevelData3.solution";

// The play records of a trace, without their frame numbers and times.
std::vector<std::string> playRecords(const std::string& path) {
    std::vector<std::string> out;
    const std::regex when(R"("frame":\d+,"t":[0-9.e-]+,)");
    for (const std::string& line : e2e::readLines(path)) {
        if (line.find(R"("ev":"play")") != std::string::npos)
            out.push_back(std::regex_replace(line, when, ""));
    }
    return out;
}

class ReplayProgram : public ::testing::Test {
  protected:
    // Level 3 finished by its solution in the folder's settings: its best run and its board entry.
    void SetUp() override {
        const RunResult run = e2e::runWobbity({"--headless", "--level", "3", "--script", kSolution, "--trace",
                                               "play.jsonl", "--settings-dir", folder.file("settings")},
                                              folder);
        ASSERT_EQ(run.status, 0) << run.err;
        best = folder.file("settings/replays/level3.best");
        ASSERT_TRUE(std::filesystem::exists(best));
    }
    TempFolder folder;
    std::string best;
};

TEST_F(ReplayProgram, AFinishedLevelsBestRunIsPlayedAgainBeforeItsScoreGoesOnTheBoard) {
    const std::vector<std::string> board = e2e::readLines(folder.file("settings/leaderboard.txt"));
    ASSERT_EQ(board.size(), 3u);
    EXPECT_EQ(board[0], "wobbity-leaderboard 2");
    EXPECT_EQ(board[1].rfind("run 3 1020 2217 ", 0), 0u) << board[1];
    EXPECT_TRUE(std::filesystem::exists(folder.file("settings/replays/level3.last")));

    const RunResult replay =
        e2e::runWobbity({"--replay", best, "--headless", "--trace", "replay.jsonl"}, folder);
    ASSERT_EQ(replay.status, 0) << replay.err;
    EXPECT_NE(replay.out.find("complete with 1020 points in 2217 steps"), std::string::npos) << replay.out;
    const std::vector<std::string> original = playRecords(folder.file("play.jsonl"));
    EXPECT_GT(original.size(), 2000u);
    EXPECT_TRUE(playRecords(folder.file("replay.jsonl")) == original);
    // Watching changed nothing of the player's: the best run and the board are as they were.
    EXPECT_EQ(e2e::readLines(folder.file("settings/leaderboard.txt")), board);
}

TEST_F(ReplayProgram, DamagedCheatingAndForeignReplaysAreRefusedWithALine) {
    const std::string good = e2e::readFile(best);
    Replay cheat;
    std::string error;
    ASSERT_TRUE(readReplay(good, cheat, error)) << error;
    cheat.score = 9999;
    const std::string cheating = folder.write("cheat.best", writeReplay(cheat));
    std::string damagedText = good;
    damagedText[damagedText.find("t ") + 2] = '9';
    const std::string damaged = folder.write("damaged.best", damagedText);
    // The same level with one byte more: another version of its file.
    std::filesystem::create_directories(folder.path() / "levels");
    folder.write("levels/LevelData3.xml",
                 e2e::readFile(std::string(WOBBITY_RESOURCES_DIR) + "/LevelData3.xml") + "\n");
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"--replay", cheating, "--headless", "--verify"},
         1,
         "does not finish as claimed: it claims complete with 9999"},
        {{"--replay", damaged, "--headless", "--verify"}, 2, "damaged or edited"},
        {{"--replay", best, "--headless", "--verify", "--resources", folder.file("levels")},
         1,
         "another version of LevelData3.xml"},
        {{"--replay", folder.file("missing.best"), "--headless"}, 2, "cannot be read"},
        {{"--replay", best, "--verify"}, 2, "--verify checks a --replay FILE in a --headless run"},
        {{"--replay", best, "--headless", "--level", "3"}, 2, "takes no --script or --level"},
        {{"--replay", best, "--headless", "--verify"}, 0, nullptr},
    };
    for (const auto& c : cases) {
        const RunResult run = e2e::runWobbity(c.args, folder);
        EXPECT_EQ(run.status, c.status) << c.args[1] << ": " << run.err;
        if (c.says) {
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        }
    }
    // A replay's run never writes the player's settings.
    EXPECT_EQ(e2e::readFile(best), good);
}

}  // namespace
