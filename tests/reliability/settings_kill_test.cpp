// The settings writer killed at random moments: a child writes 1000
// increasing values, acknowledging each, and is killed (SIGKILL) at a random
// point of its run, over and over. The file must always read back whole,
// holding the last acknowledged value or the one after it, and the last good
// copy beside it must be whole too.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "e2e_support.h"
#include "engine/log.h"
#include "engine/settings.h"
#include "leaf_test_support.h"
#include "reliability_support.h"

namespace {

using engine::SettingsStore;

constexpr std::int32_t kValuesPerChild = 1000;

struct Round {
    std::int32_t lastAcknowledged;
    bool wasKilled;
};

// Starts a writer, lets it acknowledge `acks` values, waits `spin` more rounds of busy work, kills it.
Round killWriter(const std::string& folder, std::int32_t first, int acks, unsigned spin) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        leaf_test::countUpSettings(folder, first, kValuesPerChild, fds[1]);
    }
    ::close(fds[1]);
    Round round{first - 1, false};
    for (int i = 0; i < acks; ++i) {
        const std::optional<std::int32_t> ack = leaf_test::readAck(fds[0]);
        if (!ack) break;
        round.lastAcknowledged = *ack;
    }
    volatile unsigned sink = 0;
    for (unsigned i = 0; i < spin; ++i) sink = sink + i;
    ::kill(pid, SIGKILL);
    // What is still in the pipe was acknowledged before the kill.
    while (const std::optional<std::int32_t> ack = leaf_test::readAck(fds[0])) round.lastAcknowledged = *ack;
    ::close(fds[0]);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    round.wasKilled = WIFSIGNALED(status);
    return round;
}

TEST(SettingsKill, AWriterKilledAtRandomMomentsAlwaysLeavesTheLastAcknowledgedValueOrTheNext) {
    const int rounds = reliability::scaled(6, 200);
    e2e::TempFolder folder;
    const std::string dir = folder.path().string();
    std::mt19937 random(4242);
    std::int32_t next = 1;
    int killedMidRun = 0;
    int aheadOfAck = 0;
    for (int i = 0; i < rounds; ++i) {
        const int acks = std::uniform_int_distribution<int>(0, kValuesPerChild - 1)(random);
        const unsigned spin = std::uniform_int_distribution<unsigned>(0, 2000000)(random);
        SCOPED_TRACE("round " + std::to_string(i) + ": " + std::to_string(acks) + " acknowledgements, spin " +
                     std::to_string(spin));
        const Round round = killWriter(dir, next, acks, spin);
        killedMidRun += round.wasKilled ? 1 : 0;

        std::vector<std::string> problems;
        engine::setLogSink([&](engine::LogLevel level, const std::string& line) {
            if (level >= engine::LogLevel::Warning) problems.push_back(line);
        });
        SettingsStore reader(dir);
        const std::int32_t stored = reader.getIntegerForKey("counter");
        engine::setLogSink({});
        ASSERT_TRUE(problems.empty()) << problems.front();
        ASSERT_TRUE(stored == round.lastAcknowledged || stored == round.lastAcknowledged + 1)
            << "stored " << stored << ", last acknowledged " << round.lastAcknowledged;
        aheadOfAck += stored == round.lastAcknowledged + 1 ? 1 : 0;
        // The last good copy reads whole on its own and holds an earlier value.
        if (std::filesystem::exists(reader.getBackupPath())) {
            std::filesystem::remove(reader.getFilePath());
            const std::int32_t copy = SettingsStore(dir).getIntegerForKey("counter", -1);
            EXPECT_GE(copy, 1);
            EXPECT_LE(copy, stored);
            SettingsStore(dir).setIntegerForKey("counter", stored);  // put the file back
        }
        next = stored + 1;
    }
    std::printf(
        "settings kill: %d rounds of up to %d writes, %d killed mid-run, %d held the write in flight, "
        "last value %d\n",
        rounds, kValuesPerChild, killedMidRun, aheadOfAck, next - 1);
    EXPECT_GT(killedMidRun, rounds / 2);
}

}  // namespace
