// Two games on one settings folder, saving at the same time: each writes keys
// of its own, as fast as it can, while a third process keeps reading. No
// write of either may be lost, and every read must find a whole file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "engine/log.h"
#include "engine/settings.h"
#include "reliability_support.h"

namespace {

using engine::SettingsStore;

std::string keyOf(char game, int i) {
    return std::string(1, game) + "." + std::to_string(i);
}

// Child: writes `count` keys of its own, then flushes until all of it is on
// the disk. Exits with the number of writes whose save had to wait for a later one.
[[noreturn]] void writeOwnKeys(const std::string& folder, char game, int count) {
    engine::setLogSink([](engine::LogLevel, const std::string&) {});
    SettingsStore store(folder);
    int deferred = 0;
    for (int i = 0; i < count; ++i) {
        store.setIntegerForKey(keyOf(game, i), i);
        // A finished level in one game, a switch in the other: the keys both games write.
        if (game == 'a') store.setIntegerForKey("Level", i);
        if (game == 'b') store.setBoolForKey("music", i % 2 == 0);
        deferred += store.hasUnsavedChanges() ? 1 : 0;
    }
    for (int tries = 0; tries < 100 && store.hasUnsavedChanges(); ++tries) store.flush();
    ::_exit(store.hasUnsavedChanges() ? 255 : deferred > 254 ? 254 : deferred);
}

TEST(SettingsInstances, TwoGamesSavingIntoOneFolderAtOnceLoseNoWriteOfEither) {
    const int count = reliability::scaled(150, 600);
    e2e::TempFolder folder;
    const std::string dir = folder.path().string();
    // The file is there from the start, so a read never finds it not yet made.
    SettingsStore(dir).setIntegerForKey("Level", 0);
    std::fflush(stdout);
    std::fflush(stderr);
    std::vector<pid_t> writers;
    for (const char game : {'a', 'b'}) {
        const pid_t pid = ::fork();
        if (pid == 0) writeOwnKeys(dir, game, count);
        writers.push_back(pid);
    }

    // Meanwhile: every read finds the file, or its last good copy, whole.
    int reads = 0;
    std::vector<std::string> problems;
    engine::setLogSink([&](engine::LogLevel level, const std::string& line) {
        if (level >= engine::LogLevel::Warning) problems.push_back(line);
    });
    std::vector<int> exitCodes;
    while (exitCodes.size() < writers.size()) {
        SettingsStore reader(dir);
        ++reads;
        for (pid_t& pid : writers) {
            int status = 0;
            if (pid <= 0 || ::waitpid(pid, &status, WNOHANG) != pid) continue;
            EXPECT_TRUE(WIFEXITED(status)) << status;
            exitCodes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
            pid = 0;
        }
    }
    engine::setLogSink({});
    EXPECT_TRUE(problems.empty()) << problems.front();

    SettingsStore stored(dir);
    int missing = 0;
    for (const char game : {'a', 'b'}) {
        for (int i = 0; i < count; ++i) {
            if (stored.getIntegerForKey(keyOf(game, i), -1) != i) ++missing;
        }
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(stored.getIntegerForKey("Level"), count - 1);
    EXPECT_EQ(stored.getBoolForKey("music", true), (count - 1) % 2 == 0);
    EXPECT_EQ(stored.keyCount(), static_cast<std::size_t>(2 * count + 2));
    for (const int code : exitCodes) EXPECT_NE(code, 255) << "a game could not save at all";
    std::printf(
        "settings instances: 2 games, %d writes each into one folder at once, %d reads alongside: %d keys "
        "lost, %d and %d writes saved with a later one (the folder was locked), no read found a broken "
        "file\n",
        2 * count, reads, missing, exitCodes.size() > 0 ? exitCodes[0] : -1,
        exitCodes.size() > 1 ? exitCodes[1] : -1);
}

}  // namespace
