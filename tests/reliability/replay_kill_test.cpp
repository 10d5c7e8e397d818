// The best run's save killed at random moments: a child saves ever better
// runs (each a replay of a few thousand lines, the way the game saves its best
// run), acknowledging each, and is killed (SIGKILL) at a random point, over
// and over. The best run must always read back whole: the last acknowledged
// run or the one after it, never a broken file, and no temporary is taken for it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "Replay.h"
#include "e2e_support.h"
#include "engine/durable_file.h"
#include "engine/files.h"
#include "reliability_support.h"

namespace {

Replay runScoring(int score) {
    Replay run;
    run.level = 3;
    run.levelHash = 0x1234;
    run.outcome = RunOutcome::Complete;
    run.score = score;
    run.steps = 1000 + score % 977;  // sizes differ from one save to the next
    run.frames.push_back({0x3c888889u, static_cast<std::uint32_t>(run.steps)});
    for (long long step = 0; step <= run.steps; ++step)
        run.path.push_back(
            {150.0f + static_cast<float>(step % 7), 270.0f + 14.9f * static_cast<float>(step)});
    return run;
}

[[noreturn]] void saveForever(const std::string& path, int first, int ackFd) {
    for (int score = first;; ++score) {
        const engine::FileLock lock(path + ".lock");
        std::string reason;
        if (!engine::writeFileDurably(path, writeReplay(runScoring(score)), reason)) std::_Exit(3);
        if (::write(ackFd, &score, sizeof score) != static_cast<ssize_t>(sizeof score)) std::_Exit(4);
    }
}

TEST(ReplayKill, AKillDuringTheSaveOfABestRunLeavesTheOldBestOrTheNewWhole) {
    e2e::TempFolder folder;
    const std::string path = folder.path().string() + "/replays/level3.best";
    std::mt19937 random(20261231);
    const int rounds = reliability::scaled(8, 100);
    int first = 1;
    int killedMidRun = 0;
    for (int round = 0; round < rounds; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            saveForever(path, first, fds[1]);
        }
        ::close(fds[1]);
        int last = first - 1;
        const int acks = static_cast<int>(random() % 12) + 1;
        for (int i = 0, score = 0; i < acks && ::read(fds[0], &score, sizeof score) == sizeof score; ++i)
            last = score;
        volatile unsigned sink = 0;
        for (unsigned i = 0, spin = random() % 2000000; i < spin; ++i) sink = sink + i;
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        for (int score = 0; ::read(fds[0], &score, sizeof score) == sizeof score;) last = score;
        ::close(fds[0]);
        killedMidRun += WIFSIGNALED(status);

        const std::optional<std::string> bytes = engine::FileUtils::readFile(path, Replay::kMostFileBytes);
        ASSERT_TRUE(bytes) << "round " << round;
        Replay best;
        std::string error;
        ASSERT_TRUE(readReplay(*bytes, best, error)) << "round " << round << ": " << error;
        EXPECT_TRUE(best.score == last || best.score == last + 1) << best.score << " after " << last;
        first = best.score + 1;
    }
    EXPECT_EQ(killedMidRun, rounds);
}

}  // namespace
