// The settings store: defaults, round trips, broken files, failing disks and a
// writer killed in the middle of its writes.
#include "engine/settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/background_work.h"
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

// What a save may leave in the folder: the file, its last good copy and the lock.
std::vector<std::string> strayFiles(const TempFolder& folder) {
    std::vector<std::string> stray;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        const std::string name = entry.path().filename().string();
        if (name != SettingsStore::kFileName && name != SettingsStore::kBackupFileName &&
            name != SettingsStore::kLockFileName) {
            stray.push_back(name);
        }
    }
    return stray;
}

struct FaultCase {
    SettingsFileStep step;
    int error;
    // The file system refuses hard links, so the last good copy is written out.
    bool linkRefused;
};

TEST(SettingsStoreTest, AFailingSystemCallKeepsTheOldFileAndTheValueAndTheNextWriteRetries) {
    // Every step of a write to an existing folder, with a full disk and with a failing one.
    using Step = SettingsFileStep;
    std::vector<FaultCase> cases = {{Step::OpenTemporary, EACCES, false}, {Step::Lock, EWOULDBLOCK, false}};
    for (const Step step : {Step::OpenLock, Step::Lock, Step::OpenTemporary, Step::Write, Step::SyncFile,
                            Step::CloseFile, Step::LinkBackup, Step::RenameBackup, Step::Rename,
                            Step::OpenFolder, Step::SyncFolder, Step::CloseFolder}) {
        for (const int error : {ENOSPC, EIO}) cases.push_back({step, error, false});
    }
    for (const Step step : {Step::OpenBackupCopy, Step::WriteBackupCopy, Step::SyncBackupCopy,
                            Step::CloseBackupCopy, Step::RenameBackup, Step::Rename}) {
        for (const int error : {ENOSPC, EIO}) cases.push_back({step, error, true});
    }
    FaultHookGuard guard;
    for (const FaultCase& fault : cases) {
        SCOPED_TRACE(static_cast<int>(fault.step));
        SCOPED_TRACE(fault.error);
        SCOPED_TRACE(fault.linkRefused ? "links refused" : "links work");
        TempFolder folder;
        int failuresLeft = 1;
        SettingsStore::setFaultHookForTesting([&](SettingsFileStep step) {
            if (fault.linkRefused && step == Step::LinkBackup) return EPERM;
            if (step != fault.step || failuresLeft == 0) return 0;
            --failuresLeft;
            return fault.error;
        });
        failuresLeft = 0;
        SettingsStore store(folder.path());
        store.setIntegerForKey("Level", 1);
        store.setIntegerForKey("Level", 2);  // so there is a last good copy to replace
        const std::string before = readBytes(settingsPath(folder));
        const std::string backupBefore = readBytes(store.getBackupPath());

        failuresLeft = 1;
        LogCapture logs;
        store.setIntegerForKey("Level", 3);
        EXPECT_EQ(failuresLeft, 0);
        EXPECT_EQ(store.getIntegerForKey("Level"), 3);
        EXPECT_TRUE(store.hasUnsavedChanges());
        ASSERT_EQ(logs.problems().size(), 1u);
        if (fault.error != EWOULDBLOCK) {
            EXPECT_NE(logs.problems()[0].find(std::strerror(fault.error)), std::string::npos)
                << logs.problems()[0];
        }
        // Steps after the rename cannot leave the old file: the new one is in place.
        if (fault.step <= Step::Rename) {
            EXPECT_EQ(readBytes(settingsPath(folder)), before);
            EXPECT_EQ(strayFiles(folder), std::vector<std::string>{});
            // The copy is the file before the latest write, or the one before that.
            const std::string copy = readBytes(store.getBackupPath());
            EXPECT_TRUE(copy == backupBefore || copy == before);
        }

        store.flush();
        EXPECT_FALSE(store.hasUnsavedChanges());
        EXPECT_EQ(SettingsStore(folder.path()).getIntegerForKey("Level"), 3);
        if (fault.step <= Step::Rename) {
            EXPECT_EQ(readBytes(store.getBackupPath()), before);
        }
        EXPECT_EQ(modeOf(store.getBackupPath()), 0600u);
        SettingsStore::setFaultHookForTesting({});
    }
}

// Where the file system has no hard links (a browser's, FAT) the last good
// copy is written out instead, and keeps every promise of the linked one.
TEST(SettingsStoreTest, WithoutHardLinksTheLastGoodCopyIsACopy) {
    FaultHookGuard guard;
    for (const int error : {EPERM, ENOTSUP, EOPNOTSUPP, EXDEV, EMLINK, ENOSYS}) {
        SCOPED_TRACE(error);
        TempFolder folder;
        SettingsStore::setFaultHookForTesting(
            [=](SettingsFileStep step) { return step == SettingsFileStep::LinkBackup ? error : 0; });
        LogCapture logs;
        SettingsStore store(folder.path());
        for (const std::int32_t level : {1, 2, 3}) store.setIntegerForKey("Level", level);
        EXPECT_FALSE(store.hasUnsavedChanges());
        EXPECT_TRUE(logs.problems().empty());
        struct stat file {
        }, copy{};
        ASSERT_EQ(::stat(settingsPath(folder).c_str(), &file), 0);
        ASSERT_EQ(::stat(store.getBackupPath().c_str(), &copy), 0);
        EXPECT_NE(file.st_ino, copy.st_ino);  // a file of its own, not a second name
        EXPECT_EQ(modeOf(store.getBackupPath()), 0600u);
        EXPECT_EQ(strayFiles(folder), std::vector<std::string>{});
        writeBytes(settingsPath(folder), "broken");
        EXPECT_EQ(SettingsStore(folder.path()).getIntegerForKey("Level"), 2);
    }
}

// Two games on one folder: each save applies only its own changes over the
// file as the other left it.
TEST(SettingsStoreTest, TwoStoresOnOneFolderLoseNoWriteOfEither) {
    TempFolder folder;
    SettingsStore first(folder.path());
    SettingsStore second(folder.path());
    first.setIntegerForKey("Level", 5);    // a finished level in one game
    second.setBoolForKey("music", false);  // the switch in the other
    first.setIntegerForKey("TotalScore", 0);
    second.setIntegerForKey("LEVELNUM", 3);
    EXPECT_TRUE(second.getIntegerForKey("Level") == 5);  // the other's save is read under the lock
    first.setIntegerForKey("Level", 6);
    second.setIntegerForKey("Level", 4);  // the same key: the later write wins
    SettingsStore reloaded(folder.path());
    EXPECT_EQ(reloaded.keyCount(), 4u);
    EXPECT_EQ(reloaded.getIntegerForKey("Level"), 4);
    EXPECT_FALSE(reloaded.getBoolForKey("music", true));
    EXPECT_EQ(reloaded.getIntegerForKey("LEVELNUM"), 3);
    EXPECT_TRUE(reloaded.hasKey("TotalScore"));
}

// Another game in the middle of its save: this one waits only a moment, then
// keeps its values, warns once and saves them with its next write.
TEST(SettingsStoreTest, AFolderLockedByAnotherGameFailsTheSaveWithoutHanging) {
    TempFolder folder;
    SettingsStore store(folder.path());
    store.setIntegerForKey("Level", 1);
    const std::string before = readBytes(settingsPath(folder));
    const int other = ::open((folder / SettingsStore::kLockFileName).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);

    LogCapture logs;
    store.setIntegerForKey("Level", 2);
    store.setBoolForKey("sound", true);
    EXPECT_TRUE(store.hasUnsavedChanges());
    EXPECT_EQ(store.getIntegerForKey("Level"), 2);
    EXPECT_EQ(readBytes(settingsPath(folder)), before);
    ASSERT_EQ(logs.problems().size(), 1u);
    EXPECT_NE(logs.problems()[0].find("held by another game"), std::string::npos) << logs.problems()[0];

    ::close(other);
    store.setBoolForKey("music", true);
    EXPECT_FALSE(store.hasUnsavedChanges());
    SettingsStore reloaded(folder.path());
    EXPECT_EQ(reloaded.getIntegerForKey("Level"), 2);
    EXPECT_TRUE(reloaded.getBoolForKey("sound"));
    EXPECT_TRUE(reloaded.getBoolForKey("music"));
}

TEST(SettingsStoreTest, TemporariesThatAKilledWriterLeftAreRemovedByTheNextSave) {
    TempFolder folder;
    for (const char* name : {"settings.txt.tmp", "settings.txt.tmp.99999", "settings.txt.bak.tmp.12"}) {
        writeBytes(folder / name, "half a file");
    }
    writeBytes(folder / "settings.txt.tmpfile-of-the-player", "kept");
    SettingsStore(folder.path()).setIntegerForKey("Level", 1);
    EXPECT_EQ(strayFiles(folder), std::vector<std::string>{"settings.txt.tmpfile-of-the-player"});
}

TEST(SettingsStoreTest, ABatchOfWritesIsSavedOnceWhenItEnds) {
    FaultHookGuard guard;
    TempFolder folder;
    int saves = 0;
    SettingsStore::setFaultHookForTesting([&](SettingsFileStep step) {
        saves += step == SettingsFileStep::OpenTemporary ? 1 : 0;
        return 0;
    });
    SettingsStore store(folder.path());
    {
        SettingsStore::Batch batch(store);
        store.setBoolForKey("sound", true);
        {
            SettingsStore::Batch inner(store);
            store.setIntegerForKey("Level", 1);
        }
        EXPECT_EQ(saves, 0);
        EXPECT_FALSE(std::filesystem::exists(settingsPath(folder)));
        EXPECT_EQ(store.getIntegerForKey("Level"), 1);
    }
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(SettingsStore(folder.path()).keyCount(), 2u);
    { SettingsStore::Batch nothing(store); }
    EXPECT_EQ(saves, 1);
}

// Holds each save made off the test's thread before it locks the folder
// until the test lets it go on; saves made on the test's thread pass.
class SaveGate {
  public:
    SaveGate() {
        SettingsStore::setFaultHookForTesting([this](SettingsFileStep step) {
            if (std::this_thread::get_id() == m_testThread || step != SettingsFileStep::OpenLock) return 0;
            std::unique_lock<std::mutex> lock(m_mutex);
            ++m_arrived;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_passes > 0; });
            --m_passes;
            return m_error;
        });
    }
    ~SaveGate() { SettingsStore::setFaultHookForTesting({}); }

    // Until the n-th save since the gate was made is held (or let go).
    void waitForSave(int n) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_arrived >= n; });
    }
    // Lets `count` saves go on, failing with `error` when it is not 0.
    void letGo(int count, int error = 0) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_passes += count;
        m_error = error;
        m_changed.notify_all();
    }

  private:
    const std::thread::id m_testThread = std::this_thread::get_id();
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_arrived = 0;
    int m_passes = 0;
    int m_error = 0;
};

// With a save worker a write returns before its save: the value reads back at
// once, the file follows, and neither a write made meanwhile nor another
// game's is lost or undone.
TEST(SettingsStoreTest, AStoreWithASaveWorkerWritesWithoutWaitingForTheDisk) {
    TempFolder folder;
    engine::BackgroundWork worker;
    SaveGate gate;
    SettingsStore store(folder.path());
    store.setSaveWorker(&worker);
    store.setIntegerForKey("Level", 1);
    gate.waitForSave(1);
    EXPECT_EQ(store.getIntegerForKey("Level"), 1);
    EXPECT_TRUE(store.hasUnsavedChanges());
    EXPECT_FALSE(std::filesystem::exists(settingsPath(folder)));

    SettingsStore other(folder.path());  // another game, saving at once
    other.setBoolForKey("music", false);
    store.setIntegerForKey("Level", 2);  // while the first save is held
    gate.letGo(1);
    gate.waitForSave(2);                 // the first has saved "Level" 1; the second is held
    store.setBoolForKey("sound", true);  // takes in what the first found
    EXPECT_EQ(store.getIntegerForKey("Level"), 2);
    EXPECT_FALSE(store.getBoolForKey("music", true));  // the other game's save is read
    gate.letGo(2);
    store.finishSaves();
    EXPECT_FALSE(store.hasUnsavedChanges());
    EXPECT_EQ(store.getIntegerForKey("Level"), 2);
    SettingsStore reloaded(folder.path());
    EXPECT_EQ(reloaded.getIntegerForKey("Level"), 2);
    EXPECT_TRUE(reloaded.getBoolForKey("sound"));
    EXPECT_FALSE(reloaded.getBoolForKey("music", true));

    // A flush is durable when it returns.
    store.setBoolForKey("music", true);
    gate.letGo(1);
    store.flush();
    EXPECT_FALSE(store.hasUnsavedChanges());
    EXPECT_TRUE(SettingsStore(folder.path()).getBoolForKey("music"));
}

// A save that fails on the worker warns once, on the game's thread, and the
// next write saves what it could not.
TEST(SettingsStoreTest, ASaveThatFailsOnTheWorkerWarnsOnceAndTheNextWriteSavesIt) {
    TempFolder folder;
    engine::BackgroundWork worker;
    LogCapture logs;
    SettingsStore store(folder.path());
    store.setIntegerForKey("Level", 1);
    store.setSaveWorker(&worker);
    {
        SaveGate gate;
        store.setIntegerForKey("Level", 3);
        gate.letGo(1, ENOSPC);
        store.finishSaves();
    }
    ASSERT_EQ(logs.problems().size(), 1u);
    EXPECT_NE(logs.problems()[0].find(std::strerror(ENOSPC)), std::string::npos) << logs.problems()[0];
    EXPECT_TRUE(store.hasUnsavedChanges());
    EXPECT_EQ(store.getIntegerForKey("Level"), 3);
    EXPECT_EQ(SettingsStore(folder.path()).getIntegerForKey("Level"), 1);

    store.setBoolForKey("sound", true);
    store.setSaveWorker(nullptr);  // waits for the save handed in
    EXPECT_FALSE(store.hasUnsavedChanges());
    EXPECT_EQ(logs.problems().size(), 1u);
    SettingsStore reloaded(folder.path());
    EXPECT_EQ(reloaded.getIntegerForKey("Level"), 3);
    EXPECT_TRUE(reloaded.getBoolForKey("sound"));
}

// Special files in the settings' places: nothing blocks, nothing is read from them.
TEST(SettingsStoreTest, AFifoOrADeviceInPlaceOfTheFileIsNotReadAndDoesNotBlock) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a FIFO as the file", SettingsStore::kFileName},
        {"a FIFO as the copy", SettingsStore::kBackupFileName},
    };
    for (const auto& [name, fifo] : cases) {
        SCOPED_TRACE(name);
        TempFolder folder;
        const bool isFile = fifo == SettingsStore::kFileName;
        if (isFile) SettingsStore(folder.path()).setIntegerForKey("Level", 2);  // the copy to fall back on
        SettingsStore(folder.path()).setIntegerForKey("Level", 3);
        if (!isFile) std::filesystem::remove(settingsPath(folder));
        std::filesystem::remove(folder / fifo);
        ASSERT_EQ(::mkfifo((folder / fifo).c_str(), 0600), 0);
        LogCapture logs;
        SettingsStore store(folder.path());
        ASSERT_EQ(logs.problems().size(), 1u);
        EXPECT_NE(logs.problems()[0].find("not a regular file"), std::string::npos) << logs.problems()[0];
        EXPECT_EQ(store.getIntegerForKey("Level"), isFile ? 2 : 0);
        store.setIntegerForKey("Level", 4);
        EXPECT_EQ(SettingsStore(folder.path()).getIntegerForKey("Level"), 4);
    }
    // A device behind the name, and a FIFO as the lock: reads as defaults, the save fails and says why.
    TempFolder folder;
    std::filesystem::create_symlink("/dev/zero", settingsPath(folder));
    ASSERT_EQ(::mkfifo((folder / SettingsStore::kLockFileName).c_str(), 0600), 0);
    LogCapture logs;
    SettingsStore store(folder.path());
    EXPECT_EQ(store.keyCount(), 0u);
    store.setIntegerForKey("Level", 2);
    EXPECT_TRUE(store.hasUnsavedChanges());
    ASSERT_EQ(logs.problems().size(), 2u);
    EXPECT_NE(logs.problems()[1].find("not a regular file"), std::string::npos) << logs.problems()[1];
}

// The reader refuses a file over kMaxFileBytes, so the writer never makes one.
TEST(SettingsStoreTest, AWriteThatWouldPassTheSizeLimitIsRefusedAndTheFileStays) {
    TempFolder folder;
    // "wobbity-settings 1\n", "i KEY=0\n" and "crc32 XXXXXXXX\n": 39 bytes besides the key.
    const std::string fullKey(SettingsStore::kMaxFileBytes - 39, 'k');
    SettingsStore store(folder.path());
    store.setIntegerForKey(fullKey, 0);
    EXPECT_FALSE(store.hasUnsavedChanges());
    EXPECT_EQ(std::filesystem::file_size(settingsPath(folder)), SettingsStore::kMaxFileBytes);
    EXPECT_TRUE(SettingsStore(folder.path()).hasKey(fullKey));  // the largest file reads back

    const std::string before = readBytes(settingsPath(folder));
    LogCapture logs;
    store.setIntegerForKey(fullKey, 10);  // one byte more
    store.setBoolForKey("sound", true);   // a key more
    EXPECT_EQ(store.getIntegerForKey(fullKey), 0);
    EXPECT_FALSE(store.hasKey("sound"));
    EXPECT_FALSE(store.hasUnsavedChanges());
    EXPECT_EQ(readBytes(settingsPath(folder)), before);
    ASSERT_EQ(logs.problems().size(), 2u);  // one for each refused write
    EXPECT_NE(logs.problems()[0].find("over the limit of 1048576"), std::string::npos) << logs.problems()[0];
    store.setIntegerForKey(fullKey, 7);
    EXPECT_EQ(SettingsStore(folder.path()).getIntegerForKey(fullKey), 7);

    // Another game's keys could push this one's save over: refused at the save, tried again later.
    TempFolder shared;
    SettingsStore small(shared.path());
    small.setIntegerForKey("Level", 1);
    SettingsStore(shared.path()).setIntegerForKey(std::string(SettingsStore::kMaxFileBytes - 60, 'k'), 0);
    LogCapture moreLogs;
    small.setIntegerForKey("a longer key than fits", 1);
    EXPECT_TRUE(small.hasUnsavedChanges());
    ASSERT_EQ(moreLogs.problems().size(), 1u);
    EXPECT_NE(moreLogs.problems()[0].find("over the limit"), std::string::npos) << moreLogs.problems()[0];
    EXPECT_EQ(SettingsStore(shared.path()).getIntegerForKey("a longer key than fits"), 0);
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
    bool linkRefused = false;  // the last good copy is written out instead of linked
};

void dieAtStep(SettingsFileStep dieAt, int acks, bool linkRefused) {
    int writesStarted = 0;
    SettingsStore::setFaultHookForTesting([=](SettingsFileStep step) mutable {
        if (linkRefused && step == SettingsFileStep::LinkBackup) return EPERM;
        if (step == SettingsFileStep::OpenLock) ++writesStarted;
        if (writesStarted == acks + 1 && step == dieAt) ::kill(::getpid(), SIGKILL);
        return 0;
    });
}

// Child: writes increasing values, acknowledging each once its write returned.
[[noreturn]] void writeCountingUp(const std::string& folder, std::int32_t first, const KillPlan& plan,
                                  int ackFd) {
    if (plan.dieAt) dieAtStep(*plan.dieAt, plan.acks, plan.linkRefused);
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
    using Step = SettingsFileStep;
    const Step steps[] = {Step::OpenLock,   Step::Lock,       Step::OpenTemporary, Step::Write,
                          Step::SyncFile,   Step::CloseFile,  Step::Rename,        Step::OpenFolder,
                          Step::SyncFolder, Step::CloseFolder};
    for (const int acks : {0, 5}) {
        for (const Step step : steps) plans.push_back({acks, step, 0});
    }
    // The first write has no old file to keep a copy of.
    for (const Step step : {Step::LinkBackup, Step::RenameBackup}) plans.push_back({5, step, 0});
    for (const Step step : {Step::OpenBackupCopy, Step::WriteBackupCopy, Step::SyncBackupCopy,
                            Step::CloseBackupCopy, Step::RenameBackup, Step::Rename}) {
        plans.push_back({5, step, 0, true});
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
