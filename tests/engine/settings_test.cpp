// The settings store: defaults, round trips, broken files, failing disks and a
// writer killed in the middle of its writes.
#include "engine/settings.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/trace.h"
#include "leaf_test_support.h"

namespace {

using engine::SettingsFileStep;
using engine::SettingsStore;
using leaf_test::LogCapture;
using leaf_test::readBytes;
using leaf_test::TempFolder;
using leaf_test::testDataPath;
using leaf_test::writeBytes;

std::string settingsPath(const TempFolder& folder) {
    return folder / SettingsStore::kFileName;
}

mode_t modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Removes the fault hook even when a test fails half-way.
struct FaultHookGuard {
    ~FaultHookGuard() { SettingsStore::setFaultHookForTesting({}); }
};

TEST(SettingsStoreTest, MissingKeysReadAsTheirDefaultsAndReadingCreatesNothing) {
    TempFolder folder;
    LogCapture logs;
    SettingsStore store(folder.path());

    EXPECT_FALSE(store.getBoolForKey("sound"));
    EXPECT_TRUE(store.getBoolForKey("sound", true));
    EXPECT_EQ(store.getIntegerForKey("Level"), 0);
    EXPECT_EQ(store.getIntegerForKey("Level", 7), 7);
    EXPECT_FALSE(store.hasKey("sound"));
    EXPECT_EQ(store.keyCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(settingsPath(folder)));
    EXPECT_TRUE(logs.problems().empty());
}

TEST(SettingsStoreTest, ValuesSurviveAReloadWithAwkwardKeysAndExtremes) {
    TempFolder folder;
    const std::string nested = folder / "deeper/wobbity";
    const std::vector<std::string> awkwardKeys = {"a=b", "line\nbreak", "with space", "%41",
                                                  "",    "\xc3\xbc",    "x\r"};
    {
        SettingsStore store(nested);
        store.setBoolForKey("music", true);
        store.setBoolForKey("sound", false);
        store.setIntegerForKey("Level", INT32_MAX);
        store.setIntegerForKey("TotalScore", INT32_MIN);
        for (std::size_t i = 0; i < awkwardKeys.size(); ++i) {
            store.setIntegerForKey(awkwardKeys[i], static_cast<std::int32_t>(i) - 3);
        }
        EXPECT_FALSE(store.hasUnsavedChanges());
    }
    SettingsStore reloaded(nested);
    EXPECT_EQ(reloaded.keyCount(), 4u + awkwardKeys.size());
    EXPECT_TRUE(reloaded.getBoolForKey("music"));
    EXPECT_TRUE(reloaded.hasKey("sound"));
    EXPECT_FALSE(reloaded.getBoolForKey("sound", true));
    EXPECT_EQ(reloaded.getIntegerForKey("Level"), INT32_MAX);
    EXPECT_EQ(reloaded.getIntegerForKey("TotalScore"), INT32_MIN);
    for (std::size_t i = 0; i < awkwardKeys.size(); ++i) {
        EXPECT_EQ(reloaded.getIntegerForKey(awkwardKeys[i], 99), static_cast<std::int32_t>(i) - 3) << i;
    }
    // Owner only, folders created on the way as well.
    EXPECT_EQ(modeOf(reloaded.getFilePath()), 0600u);
    EXPECT_EQ(modeOf(nested), 0700u);
    EXPECT_EQ(modeOf(folder / "deeper"), 0700u);
}

TEST(SettingsStoreTest, TheProcessWideStoreReloadsWhenPointedAtAFolder) {
    TempFolder first;
    TempFolder second;
    SettingsStore* store = SettingsStore::getInstance();
    store->setDirectory(first.path());
    store->setIntegerForKey("Level", 4);
    store->setDirectory(second.path());
    EXPECT_EQ(store->getIntegerForKey("Level"), 0);
    EXPECT_EQ(store->getFilePath(), settingsPath(second));
    store->setDirectory(first.path());
    EXPECT_EQ(store->getIntegerForKey("Level"), 4);
}

// The format is what other builds of the game read: it must not drift.
TEST(SettingsStoreTest, WritesTheDocumentedFormatByteForByte) {
    TempFolder folder;
    const std::string golden = readBytes(testDataPath("settings/v1.txt"));
    ASSERT_FALSE(golden.empty());
    writeBytes(settingsPath(folder), golden);

    SettingsStore store(folder.path());
    EXPECT_EQ(store.keyCount(), 4u);
    EXPECT_EQ(store.getIntegerForKey("Level"), 16);
    EXPECT_EQ(store.getIntegerForKey("TotalScore"), -5);
    EXPECT_TRUE(store.getBoolForKey("isnotFirstLaunch"));
    EXPECT_FALSE(store.getBoolForKey("a=b\nc", true));

    store.setIntegerForKey("Level", 16);
    EXPECT_EQ(readBytes(settingsPath(folder)), golden);
}

TEST(SettingsStoreTest, BrokenFilesReadAsDefaultsAndAreLeftAsTheyAre) {
    const std::string good = readBytes(testDataPath("settings/v1.txt"));
    std::string badChecksum = good;
    badChecksum[badChecksum.find("=16") + 2] = '7';
    std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"bad checksum", badChecksum},
        {"foreign", readBytes(testDataPath("settings/foreign.txt"))},
        {"future version", readBytes(testDataPath("settings/future_version.txt"))},
        {"duplicate key", readBytes(testDataPath("settings/duplicate_key.txt"))},
        {"trailing bytes", good + "i Level=99\n"},
        {"binary", std::string("\0\x01\xff\n", 4)},
    };
    // A write cut short anywhere: every proper prefix of a good file.
    for (std::size_t length = 1; length < good.size(); ++length) {
        cases.emplace_back("prefix of " + std::to_string(length) + " bytes", good.substr(0, length));
    }
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        TempFolder folder;
        writeBytes(settingsPath(folder), bytes);
        LogCapture logs;
        SettingsStore store(folder.path());
        EXPECT_EQ(store.keyCount(), 0u);
        EXPECT_EQ(store.getIntegerForKey("Level"), 0);
        ASSERT_EQ(logs.problems().size(), 1u);
        EXPECT_NE(logs.problems()[0].find(settingsPath(folder)), std::string::npos) << logs.problems()[0];
        EXPECT_EQ(readBytes(settingsPath(folder)), bytes);

        // Only the next write replaces it, with a good file.
        store.setBoolForKey("music", true);
        EXPECT_TRUE(SettingsStore(folder.path()).getBoolForKey("music"));
    }
}

TEST(SettingsStoreTest, AFolderWhereTheFileShouldBeReadsAsDefaults) {
    TempFolder folder;
    std::filesystem::create_directory(settingsPath(folder));
    LogCapture logs;
    SettingsStore store(folder.path());
    EXPECT_EQ(store.keyCount(), 0u);
    store.setIntegerForKey("Level", 2);
    EXPECT_EQ(store.getIntegerForKey("Level"), 2);
    EXPECT_TRUE(store.hasUnsavedChanges());
    EXPECT_EQ(logs.problems().size(), 2u);  // the unreadable file, then the failed save
    EXPECT_TRUE(std::filesystem::is_directory(settingsPath(folder)));
}

TEST(SettingsStoreTest, EveryWriteAndFlushIsTraced) {
    TempFolder folder;
    std::vector<std::pair<std::string, engine::TraceFields>> records;
    engine::setTraceSink(
        [&](const std::string& ev, const engine::TraceFields& fields) { records.emplace_back(ev, fields); });
    SettingsStore store(folder.path());
    store.setBoolForKey("sound", true);
    store.setIntegerForKey("Level", -3);
    store.flush();
    engine::setTraceSink({});

    using engine::TraceFields;
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].first, "setting");
    EXPECT_EQ(records[0].second,
              (TraceFields{{"key", std::string("sound")}, {"type", std::string("bool")}, {"value", true}}));
    EXPECT_EQ(records[1].second,
              (TraceFields{{"key", std::string("Level")}, {"type", std::string("int")}, {"value", -3LL}}));
    EXPECT_EQ(records[2].first, "flush");
    EXPECT_TRUE(records[2].second.empty());
}

struct FaultCase {
    SettingsFileStep step;
    int error;
    // Steps after the rename cannot leave the old file: the new one is in place.
    bool oldFileKept;
};

TEST(SettingsStoreTest, AFailingSystemCallKeepsTheOldFileAndTheValueAndTheNextWriteRetries) {
    // Every step of a write to an existing folder, with a full disk and with a failing one.
    std::vector<FaultCase> cases = {{SettingsFileStep::OpenTemporary, EACCES, true}};
    for (int step = static_cast<int>(SettingsFileStep::OpenTemporary);
         step <= static_cast<int>(SettingsFileStep::CloseFolder); ++step) {
        const auto fileStep = static_cast<SettingsFileStep>(step);
        for (const int error : {ENOSPC, EIO}) {
            cases.push_back({fileStep, error, fileStep <= SettingsFileStep::Rename});
        }
    }
    FaultHookGuard guard;
    for (const FaultCase& fault : cases) {
        SCOPED_TRACE(static_cast<int>(fault.step));
        SCOPED_TRACE(fault.error);
        TempFolder folder;
        SettingsStore store(folder.path());
        store.setIntegerForKey("Level", 1);
        const std::string before = readBytes(settingsPath(folder));
        const bool hadBackup = std::filesystem::exists(store.getBackupPath());

        int failuresLeft = 1;
        SettingsStore::setFaultHookForTesting([&](SettingsFileStep step) {
            if (step != fault.step || failuresLeft == 0) return 0;
            --failuresLeft;
            return fault.error;
        });
        LogCapture logs;
        store.setIntegerForKey("Level", 2);
        EXPECT_EQ(failuresLeft, 0);
        EXPECT_EQ(store.getIntegerForKey("Level"), 2);
        EXPECT_TRUE(store.hasUnsavedChanges());
        ASSERT_EQ(logs.problems().size(), 1u);
        EXPECT_NE(logs.problems()[0].find(std::strerror(fault.error)), std::string::npos)
            << logs.problems()[0];
        if (fault.oldFileKept) {
            EXPECT_EQ(readBytes(settingsPath(folder)), before);
            EXPECT_FALSE(std::filesystem::exists(settingsPath(folder) + ".tmp"));
            EXPECT_FALSE(std::filesystem::exists(store.getBackupPath() + ".tmp"));
            if (!hadBackup && fault.step < SettingsFileStep::RenameBackup) {
                EXPECT_FALSE(std::filesystem::exists(store.getBackupPath()));
            }
        }

        store.flush();
        EXPECT_FALSE(store.hasUnsavedChanges());
        EXPECT_EQ(SettingsStore(folder.path()).getIntegerForKey("Level"), 2);
        SettingsStore::setFaultHookForTesting({});
    }
}

// The file as it was before the latest write: what a broken file reads as.
TEST(SettingsStoreTest, ABrokenOrMissingFileReadsAsTheLastGoodCopy) {
    const std::vector<std::pair<std::string, std::string>> breakages = {
        {"empty", ""},
        {"truncated", "wobbity-settings 1\ni Level=3\n"},
        {"bad checksum", "wobbity-settings 1\ni Level=9\ncrc32 00000000\n"},
        {"foreign", "<settings/>\n"},
        {"missing", ""},
    };
    for (const auto& [name, bytes] : breakages) {
        SCOPED_TRACE(name);
        TempFolder folder;
        SettingsStore store(folder.path());
        for (const std::int32_t level : {1, 2, 3}) store.setIntegerForKey("Level", level);
        EXPECT_EQ(modeOf(store.getBackupPath()), 0600u);
        if (name == "missing") {
            std::filesystem::remove(settingsPath(folder));
        } else {
            writeBytes(settingsPath(folder), bytes);
        }

        LogCapture logs;
        SettingsStore reloaded(folder.path());
        EXPECT_EQ(reloaded.getIntegerForKey("Level"), 2);
        ASSERT_EQ(logs.problems().size(), 1u);
        EXPECT_NE(logs.problems()[0].find(reloaded.getBackupPath()), std::string::npos) << logs.problems()[0];
        if (name != "missing") {
            EXPECT_EQ(readBytes(settingsPath(folder)), bytes);
        }

        // The broken file never becomes the copy; the next good one does.
        const std::string copy = readBytes(reloaded.getBackupPath());
        reloaded.setIntegerForKey("Level", 4);
        EXPECT_EQ(readBytes(reloaded.getBackupPath()), copy);
        reloaded.setIntegerForKey("Level", 5);
        EXPECT_EQ(SettingsStore(folder.path()).getIntegerForKey("Level"), 5);
        std::filesystem::remove(settingsPath(folder));
        EXPECT_EQ(SettingsStore(folder.path()).getIntegerForKey("Level"), 4);
    }
}

TEST(SettingsStoreTest, ABrokenFileAndABrokenCopyReadAsDefaults) {
    TempFolder folder;
    writeBytes(settingsPath(folder), "wobbity-settings 1\n");
    writeBytes(folder / SettingsStore::kBackupFileName, "garbage");
    LogCapture logs;
    SettingsStore store(folder.path());
    EXPECT_EQ(store.keyCount(), 0u);
    ASSERT_EQ(logs.problems().size(), 1u);
    EXPECT_NE(logs.problems()[0].find("using defaults"), std::string::npos) << logs.problems()[0];
    EXPECT_EQ(readBytes(folder / SettingsStore::kBackupFileName), "garbage");
}

TEST(SettingsStoreTest, AFolderThatCannotBeMadeKeepsValuesInMemoryAndWarnsOnce) {
    TempFolder folder;
    writeBytes(folder / "blocker", "a file where a folder should be");
    LogCapture logs;
    SettingsStore store(folder / "blocker/wobbity");
    store.setBoolForKey("sound", true);
    store.setIntegerForKey("Level", 3);
    store.flush();
    EXPECT_TRUE(store.getBoolForKey("sound"));
    EXPECT_EQ(store.getIntegerForKey("Level"), 3);
    EXPECT_TRUE(store.hasUnsavedChanges());
    EXPECT_EQ(logs.problems().size(), 1u);
}

TEST(SettingsStoreTest, AReadOnlyDiskWarnsOnceAndSavesEverythingWhenItComesBack) {
    FaultHookGuard guard;
    TempFolder folder;
    bool isReadOnly = true;
    SettingsStore::setFaultHookForTesting([&](SettingsFileStep step) {
        return isReadOnly && step == SettingsFileStep::OpenTemporary ? EROFS : 0;
    });
    LogCapture logs;
    SettingsStore store(folder.path());
    store.setBoolForKey("music", true);
    store.setIntegerForKey("Level", 5);
    EXPECT_EQ(logs.problems().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(settingsPath(folder)));

    isReadOnly = false;
    store.setBoolForKey("sound", true);
    SettingsStore reloaded(folder.path());
    EXPECT_TRUE(reloaded.getBoolForKey("music"));
    EXPECT_EQ(reloaded.getIntegerForKey("Level"), 5);
    EXPECT_TRUE(reloaded.getBoolForKey("sound"));
}

TEST(SettingsStoreTest, AMissingFolderIsCreatedAndAFailureToCreateItIsRetried) {
    FaultHookGuard guard;
    TempFolder folder;
    const std::string missing = folder / "a/b";
    int failuresLeft = 1;
    SettingsStore::setFaultHookForTesting([&](SettingsFileStep step) {
        if (step != SettingsFileStep::MakeFolder || failuresLeft == 0) return 0;
        --failuresLeft;
        return ENOSPC;
    });
    SettingsStore store(missing);
    store.setIntegerForKey("Level", 1);
    EXPECT_TRUE(store.hasUnsavedChanges());
    store.setIntegerForKey("Level", 2);
    EXPECT_FALSE(store.hasUnsavedChanges());
    EXPECT_EQ(SettingsStore(missing).getIntegerForKey("Level"), 2);
}

// ---- The writer killed in the middle of its writes -------------------------

constexpr int kWritesPerChild = 1000;

// One round: the writer dies after `acks` acknowledged writes, either killed by
// the parent (after `spin` rounds of busy work, to vary the moment) or by
// itself at a chosen system call of the next write.
struct KillPlan {
    int acks;
    std::optional<SettingsFileStep> dieAt;
    unsigned spin;
};

void dieAtStep(SettingsFileStep dieAt, int acks) {
    int writesStarted = 0;
    SettingsStore::setFaultHookForTesting([=](SettingsFileStep step) mutable {
        if (step == SettingsFileStep::OpenTemporary) ++writesStarted;
        if (writesStarted == acks + 1 && step == dieAt) ::kill(::getpid(), SIGKILL);
        return 0;
    });
}

// Child: writes increasing values, acknowledging each once its write returned.
[[noreturn]] void writeCountingUp(const std::string& folder, std::int32_t first, const KillPlan& plan,
                                  int ackFd) {
    if (plan.dieAt) dieAtStep(*plan.dieAt, plan.acks);
    leaf_test::countUpSettings(folder, first, kWritesPerChild, ackFd);
}

void busyWork(unsigned rounds) {
    volatile unsigned sink = 0;
    for (unsigned i = 0; i < rounds; ++i) sink = sink + i;
}

// Runs one writer to its death; returns the last value it acknowledged.
std::int32_t runWriter(const std::string& folder, std::int32_t first, const KillPlan& plan) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        writeCountingUp(folder, first, plan, fds[1]);
    }
    ::close(fds[1]);
    std::int32_t last = first - 1;
    if (!plan.dieAt) {
        for (int i = 0; i < plan.acks; ++i) {
            const std::optional<std::int32_t> ack = leaf_test::readAck(fds[0]);
            if (!ack) break;
            last = *ack;
        }
        busyWork(plan.spin);
        ::kill(pid, SIGKILL);
    }
    // Acknowledgements still in the pipe were sent after their write completed.
    while (const std::optional<std::int32_t> ack = leaf_test::readAck(fds[0])) last = *ack;
    ::close(fds[0]);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    return last;
}

std::vector<KillPlan> killPlans() {
    std::vector<KillPlan> plans;
    // The writer's own death at every system call of a write, early and later in its life.
    const SettingsFileStep steps[] = {SettingsFileStep::OpenTemporary, SettingsFileStep::Write,
                                      SettingsFileStep::SyncFile,      SettingsFileStep::CloseFile,
                                      SettingsFileStep::Rename,        SettingsFileStep::OpenFolder,
                                      SettingsFileStep::SyncFolder,    SettingsFileStep::CloseFolder};
    for (const int acks : {0, 5}) {
        for (const SettingsFileStep step : steps) plans.push_back({acks, step, 0});
    }
    // The first write has no old file to keep a copy of.
    for (const SettingsFileStep step : {SettingsFileStep::LinkBackup, SettingsFileStep::RenameBackup}) {
        plans.push_back({5, step, 0});
    }
    // Killed from outside at whatever moment the writer has reached.
    const unsigned spins[] = {0, 3000, 30000, 300000, 1000000};
    for (int i = 0; i < 20; ++i) plans.push_back({i * 3, std::nullopt, spins[i % 5]});
    return plans;
}

TEST(SettingsStoreKillTest, AKilledWriterLeavesTheLastAcknowledgedValueOrTheNextOne) {
    TempFolder folder;
    std::int32_t next = 1;
    for (const KillPlan& plan : killPlans()) {
        SCOPED_TRACE("after " + std::to_string(plan.acks) + " acknowledgements, " +
                     (plan.dieAt ? "at step " + std::to_string(static_cast<int>(*plan.dieAt))
                                 : "spin " + std::to_string(plan.spin)));
        const std::int32_t last = runWriter(folder.path(), next, plan);
        LogCapture logs;
        SettingsStore reader(folder.path());
        EXPECT_TRUE(logs.problems().empty()) << logs.problems()[0];
        const std::int32_t stored = reader.getIntegerForKey("counter");
        if (plan.dieAt) {
            // Death before the rename leaves the old file; from the rename on, the new one.
            EXPECT_EQ(last, next - 1 + plan.acks);
            EXPECT_EQ(stored, *plan.dieAt > SettingsFileStep::Rename ? last + 1 : last);
        } else {
            EXPECT_TRUE(stored == last || stored == last + 1)
                << "stored " << stored << ", last acknowledged " << last;
        }
        if (reader.hasKey("counter")) {
            EXPECT_EQ(modeOf(settingsPath(folder)), 0600u);
        }
        next = stored + 1;
    }
}

}  // namespace
