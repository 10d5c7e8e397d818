// A first launch cut short: the disk fills up, or the game is killed, at each
// system call of each settings write of a first launch (from the start to the
// menu, the data folder not yet made). The next launch must play level 1 with
// sound and music on, whatever the first one left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AppDelegate.h"
#include "GameFixture.h"
#include "engine/director.h"
#include "engine/log.h"
#include "engine/settings.h"
#include "headless_backend.h"

using namespace engine;

namespace {

class FirstLaunchCutShortTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        folder = settingsDir + "/data/wobbity";  // a first launch makes its folder
        SettingsStore::getInstance()->setDirectory(folder);
    }
    void TearDown() override {
        SettingsStore::setFaultHookForTesting({});
        setLogSink({});
        GameTest::TearDown();
    }

    // From the start to the menu.
    void firstLaunch() {
        AppDelegate app;
        ASSERT_TRUE(app.launch());
        seconds(6.0);
        ASSERT_EQ(runningSceneName(), "MenuLayer");
    }

    // Every system call of the settings writes of a clean first launch, in order.
    std::vector<SettingsFileStep> stepsOfAFirstLaunch() {
        std::vector<SettingsFileStep> steps;
        SettingsStore::setFaultHookForTesting([&](SettingsFileStep step) {
            steps.push_back(step);
            return 0;
        });
        firstLaunch();
        SettingsStore::setFaultHookForTesting({});
        restart();
        std::filesystem::remove_all(settingsDir + "/data");
        SettingsStore::getInstance()->setDirectory(folder);
        return steps;
    }

    std::string folder;

    // A new process as far as the game can tell: no scene, the settings read again.
    void restart() {
        Director::getInstance()->reset();
        auto headless = std::make_unique<HeadlessBackend>();
        backend = headless.get();
        Director::getInstance()->setBackend(std::move(headless));
        SettingsStore::setFaultHookForTesting({});
        SettingsStore::getInstance()->setDirectory(folder);
        trace.clear();
    }

    bool playedMusic(const std::string& tune) const {
        for (const SoundCall& call : backend->getSoundCalls()) {
            if (call.op == "music" && call.path.find(tune) != std::string::npos) return true;
        }
        return false;
    }

    // The next launch, on a healthy disk: the menu with its tune, Play, level 1 with its tune and clicks.
    void expectTheNextLaunchPlaysLevelOneWithSoundAndMusic() {
        restart();
        AppDelegate app;
        ASSERT_TRUE(app.launch());
        seconds(5.5);
        ASSERT_EQ(runningSceneName(), "MenuLayer");
        SettingsStore* settings = SettingsStore::getInstance();
        EXPECT_TRUE(settings->getBoolForKey("sound"));
        EXPECT_TRUE(settings->getBoolForKey("music"));
        EXPECT_EQ(settings->getIntegerForKey("Level"), 1);
        EXPECT_TRUE(playedMusic("wobbity_menutune.mp3"));
        tap({573.6f, 236.8f});  // Play
        seconds(1.0);
        tap({204.0f, 544.0f});  // level 1
        seconds(2.0);
        EXPECT_EQ(runningSceneName(), "GameScene");
        EXPECT_EQ(settings->getIntegerForKey("LEVELNUM"), 1);
        EXPECT_TRUE(playedMusic("wobbity_GameTune.mp3"));
        std::size_t clicks = 0;
        for (const std::string& effect : effectsPlayed()) clicks += effect == "sfx_click.mp3" ? 1 : 0;
        EXPECT_EQ(clicks, 2u);
        // And what it wrote is on the disk for the launch after.
        SettingsStore stored(folder);
        EXPECT_TRUE(stored.getBoolForKey("sound"));
        EXPECT_TRUE(stored.getBoolForKey("music"));
        EXPECT_EQ(stored.getIntegerForKey("Level"), 1);
    }
};

TEST_F(FirstLaunchCutShortTest, ADiskThatFillsUpAtAnyWriteOfAFirstLaunchLeavesAPlayableGame) {
    const std::vector<SettingsFileStep> steps = stepsOfAFirstLaunch();
    ASSERT_GE(steps.size(), 20u);
    // The disk full from that call on for the rest of the run, or for that call only.
    for (std::size_t fullFrom = 0; fullFrom < steps.size(); ++fullFrom) {
        for (const bool staysFull : {true, false}) {
            SCOPED_TRACE("disk full at call " + std::to_string(fullFrom) + " (step " +
                         std::to_string(static_cast<int>(steps[fullFrom])) + ")" +
                         (staysFull ? " and after" : " only"));
            std::size_t call = 0;
            SettingsStore::setFaultHookForTesting([&](SettingsFileStep) {
                const std::size_t now = call++;
                return now == fullFrom || (staysFull && now > fullFrom) ? ENOSPC : 0;
            });
            std::size_t warnings = 0;
            setLogSink(
                [&](LogLevel level, const std::string&) { warnings += level >= LogLevel::Warning ? 1 : 0; });
            firstLaunch();
            setLogSink({});
            EXPECT_GE(warnings, 1u);
            expectTheNextLaunchPlaysLevelOneWithSoundAndMusic();
            restart();
            std::filesystem::remove_all(settingsDir + "/data");
            SettingsStore::getInstance()->setDirectory(folder);
        }
    }
    std::printf(
        "settings first launch: disk full at each of the %zu system calls of a first launch, "
        "for good and once: %zu launches after, each played level 1 with sound and music\n",
        steps.size(), 2 * steps.size());
}

TEST_F(FirstLaunchCutShortTest, AFirstLaunchKilledAtAnyWriteLeavesAPlayableGame) {
    const std::vector<SettingsFileStep> steps = stepsOfAFirstLaunch();
    ASSERT_GE(steps.size(), 20u);
    std::size_t leftNothing = 0;
    for (std::size_t dieAt = 0; dieAt < steps.size(); ++dieAt) {
        SCOPED_TRACE("killed at call " + std::to_string(dieAt) + " (step " +
                     std::to_string(static_cast<int>(steps[dieAt])) + ")");
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::size_t call = 0;
            SettingsStore::setFaultHookForTesting([&](SettingsFileStep) {
                if (call++ == dieAt) ::kill(::getpid(), SIGKILL);
                return 0;
            });
            firstLaunch();
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        leftNothing += std::filesystem::exists(folder + "/" + SettingsStore::kFileName) ? 0 : 1;
        expectTheNextLaunchPlaysLevelOneWithSoundAndMusic();
        restart();
        std::filesystem::remove_all(settingsDir + "/data");
        SettingsStore::getInstance()->setDirectory(folder);
    }
    std::printf(
        "settings first launch: killed at each of the %zu system calls of a first launch "
        "(%zu left no settings file): every launch after played level 1 with sound and music\n",
        steps.size(), leftNothing);
}

}  // namespace
