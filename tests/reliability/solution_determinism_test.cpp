// Each shipped level's solution, replayed by the program twice: the same
// trace byte for byte, so the same final score on every run.
#include <gtest/gtest.h>

#include <string>

#include "e2e_support.h"

namespace {

constexpr int kLastLevel = 15;

std::string solutionPath(int level) {
    return std::string(WOBBITY_SOURCE_DIR) + "/tests/levels/LevelData" + std::to_string(level) + ".solution";
}

// The score of the last play record, or -1 when there is none.
long finalScore(const std::string& tracePath) {
    long score = -1;
    for (const std::string& line : e2e::readLines(tracePath)) {
        const std::size_t at = line.find("\"score\":");
        if (line.find("\"ev\":\"play\"") != std::string::npos && at != std::string::npos) {
            score = std::atol(line.c_str() + at + 8);
        }
    }
    return score;
}

class SolutionDeterminism : public ::testing::TestWithParam<int> {};

TEST_P(SolutionDeterminism, ReplaysToTheSameTraceAndFinalScoreEveryRun) {
    const int level = GetParam();
    e2e::TempFolder folder;
    std::string traces[2];
    for (int run = 0; run < 2; ++run) {
        const std::string trace = "run" + std::to_string(run) + ".jsonl";
        const e2e::RunResult result = e2e::runWobbity(
            {"--headless", "--level", std::to_string(level), "--script", solutionPath(level), "--trace",
             trace, "--settings-dir", folder.file("settings" + std::to_string(run))},
            folder);
        ASSERT_EQ(result.status, 0) << result.err.substr(0, 2000);
        traces[run] = e2e::readFile(folder.file(trace));
    }
    EXPECT_FALSE(traces[0].empty());
    EXPECT_TRUE(traces[0] == traces[1]) << "the two runs' traces differ";
    const long score = finalScore(folder.file("run0.jsonl"));
    EXPECT_GE(score, 0);
    EXPECT_EQ(finalScore(folder.file("run1.jsonl")), score);
    // "complete", or "game-complete" after the last level.
    EXPECT_NE(traces[0].find("complete\",\"level\":" + std::to_string(level) + ","), std::string::npos);
    std::printf("level %d: final score %ld, trace %zu bytes, twice the same\n", level, score,
                traces[0].size());
}

INSTANTIATE_TEST_SUITE_P(Levels1To15, SolutionDeterminism, ::testing::Range(1, kLastLevel + 1));

}  // namespace
