// A settings folder the game cannot write to (read-only, or missing and
// impossible to make): the game still launches and plays, keeps what the
// player changes in memory, and warns once. A FIFO in place of the settings
// file does not hold up the launch.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AppDelegate.h"
#include "GameFixture.h"
#include "e2e_support.h"
#include "engine/log.h"
#include "engine/settings.h"
#include "reliability_support.h"

using namespace engine;

namespace {

std::size_t countWith(const std::vector<std::string>& lines, const std::string& part) {
    std::size_t n = 0;
    for (const std::string& line : lines) n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
}

class UnwritableSettingsTest : public GameTest {
  protected:
    void TearDown() override {
        SettingsStore::setFaultHookForTesting({});
        setLogSink({});
        GameTest::TearDown();
    }

    // Launch, the menu's sound switch, then Play and level 1.
    void launchAndPlay() {
        setLogSink([this](LogLevel level, const std::string& line) {
            if (level >= LogLevel::Warning) problems.push_back(line);
        });
        ASSERT_TRUE(app.launch());
        seconds(5.5);
        ASSERT_EQ(runningSceneName(), "MenuLayer");
        tap({156.0f, 64.0f});  // sound off
        seconds(0.2);
        EXPECT_FALSE(SettingsStore::getInstance()->getBoolForKey("sound", true));
        tap({573.6f, 236.8f});  // Play
        seconds(1.0);
        tap({204.0f, 544.0f});  // level 1
        seconds(2.0);
        EXPECT_EQ(runningSceneName(), "GameScene");
        EXPECT_EQ(SettingsStore::getInstance()->getIntegerForKey("LEVELNUM"), 1);
        EXPECT_TRUE(SettingsStore::getInstance()->getBoolForKey("isnotFirstLaunch"));
        EXPECT_EQ(countWith(problems, "settings: could not save"), 1u) << problems.size();
    }

    AppDelegate app;
    std::vector<std::string> problems;
};

TEST_F(UnwritableSettingsTest, AReadOnlyFolderKeepsTheSettingsInMemoryAndWarnsOnce) {
    const std::string folder = settingsDir + "/read-only";
    std::filesystem::create_directory(folder);
    SettingsStore::getInstance()->setDirectory(folder);
    // Every call that would change the folder is refused, as on a read-only mount.
    SettingsStore::setFaultHookForTesting([](SettingsFileStep step) {
        return step == SettingsFileStep::MakeFolder || step == SettingsFileStep::OpenLock ||
                       step == SettingsFileStep::OpenTemporary
                   ? EROFS
                   : 0;
    });
    launchAndPlay();
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(UnwritableSettingsTest, AFolderThatCannotBeMadeKeepsTheSettingsInMemoryAndWarnsOnce) {
    std::ofstream(settingsDir + "/blocker") << "a file where a folder should be";
    SettingsStore::getInstance()->setDirectory(settingsDir + "/blocker/wobbity");
    launchAndPlay();
}

TEST_F(UnwritableSettingsTest, AFifoInPlaceOfTheSettingsFileDoesNotHoldUpTheLaunch) {
    const std::string folder = settingsDir + "/fifo";
    std::filesystem::create_directory(folder);
    ASSERT_EQ(::mkfifo((folder + "/" + SettingsStore::kFileName).c_str(), 0600), 0);
    // In a child that gives up after a minute, so a launch that blocks fails instead of hanging the run.
    const reliability::ChildRun run = reliability::runInChild([&](const reliability::Reporter& report) {
        ::alarm(60);
        setLogSink([&](LogLevel level, const std::string& line) {
            if (level >= LogLevel::Warning) report("warning: " + line);
        });
        SettingsStore::getInstance()->setDirectory(folder);
        app.launch();
        seconds(5.5);
        report("scene " + runningSceneName());
        tap({573.6f, 236.8f});  // Play
        seconds(1.0);
        tap({204.0f, 544.0f});  // level 1
        seconds(2.0);
        report("scene " + runningSceneName());
        report(SettingsStore::getInstance()->getBoolForKey("music") ? "music on" : "music off");
        setLogSink({});
    });
    ASSERT_TRUE(run.exitedCleanly) << run.status;
    EXPECT_EQ(run.lines, (std::vector<std::string>{"warning: settings: ignoring " + folder +
                                                       "/settings.txt (not a regular file); using defaults",
                                                   "scene MenuLayer", "scene GameScene", "music on"}));
    // The first save put a settings file in the FIFO's place.
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/" + SettingsStore::kFileName));
    EXPECT_EQ(SettingsStore(folder).getIntegerForKey("LEVELNUM"), 1);
}

TEST(UnwritableSettingsProgram, TheProgramPlaysOnAndWarnsOnceWhenItsSettingsFolderCannotBeMade) {
    e2e::TempFolder folder;
    folder.write("blocker", "a file where a folder should be");
    folder.write("script.txt",
                 "wait 5.5\ntap 156 64\nwait 0.2\ntap 573.6 236.8\nwait 1\ntap 204 544\nwait 2\n");
    const e2e::RunResult run =
        e2e::runWobbity({"--headless", "--script", "script.txt", "--trace", "trace.jsonl", "--settings-dir",
                         folder.file("blocker/wobbity")},
                        folder);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(countWith(run.errLines(), "settings: could not save"), 1u) << run.err;
    const std::string trace = e2e::readFile(folder.file("trace.jsonl"));
    EXPECT_NE(trace.find(R"("key":"sound","type":"bool","value":false)"), std::string::npos);
    EXPECT_NE(trace.find(R"("name":"GameScene")"), std::string::npos);
}

}  // namespace
