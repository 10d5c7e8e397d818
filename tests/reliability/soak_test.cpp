// Soak, in one process through the game code: every level played by its
// solution and by random taps, then hundreds of restarts and reloads. The
// world is empty after every unload, the memory in use stays flat, and
// LeakSanitizer checks the rest when the process ends.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdio>
#include <random>
#include <string>

#include "GameFixture.h"
#include "GameLayer.h"
#include "GameScene.h"
#include "engine/director.h"
#include "engine/settings.h"
#include "reliability_support.h"
#include "script.h"

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's count of the bytes in use (its quarantine of freed memory not included).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace engine;

namespace {

constexpr int kLastLevel = 15;
// Growth of the heap in use over the whole soak that still counts as flat.
constexpr double kMostHeapGrowthMiB = 4.0;
constexpr double kMostResidentGrowthMiB = 16.0;

double liveHeapMiB() {
#if defined(__SANITIZE_ADDRESS__)
    const std::size_t bytes = __sanitizer_get_current_allocated_bytes();
#else
    const std::size_t bytes = mallinfo2().uordblks;
#endif
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

class SoakTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        // Plain play: no trace records pile up in the fixture.
        setTraceSink({});
        SettingsStore::getInstance()->setIntegerForKey("Level", kLastLevel + 1);
    }

    // A new game scene for the level, the way the result flow starts one.
    GameLayer* startLevel(int level) {
        auto* scene = new GameScene();
        Director* director = Director::getInstance();
        if (director->getRunningScene()) {
            director->replaceScene(scene, 0.0f);
        } else {
            director->runWithScene(scene);
        }
        scene->onLoadLevel(level);
        scene->release();
        frames(1);
        EXPECT_EQ(runningSceneName(), "GameScene");
        return scene->getGameLayer();
    }

    void expectEmptyAfterUnload(GameLayer* layer) {
        layer->unLoadLevel();
        EXPECT_EQ(layer->GetWorld()->GetBodyCount(), 0) << "level " << layer->getLevelNumber();
        ++unloads;
    }

    void playSolution(GameLayer* layer, int level) {
        desktop::Script script;
        std::string error;
        const std::string path =
            std::string(WOBBITY_SOURCE_DIR) + "/tests/levels/LevelData" + std::to_string(level) + ".solution";
        ASSERT_TRUE(desktop::loadScript(path, script, error)) << error;
        for (const desktop::ScriptStep& step : script.steps) {
            if (step.kind == desktop::ScriptStep::Kind::Input)
                Director::getInstance()->queueInput(step.input);
            if (step.kind == desktop::ScriptStep::Kind::Frames) frames(static_cast<int>(step.frames));
        }
        frames(30);
        EXPECT_TRUE(layer->isCompletePopupShown()) << "level " << level << " not finished by its solution";
    }

    void randomTaps(int count, int framesBetween) {
        for (int i = 0; i < count; ++i) {
            tap({static_cast<float>(random() % 768), static_cast<float>(random() % 1024)});
            frames(1 + static_cast<int>(random() % static_cast<unsigned>(framesBetween)));
        }
    }

    std::mt19937 random{12};
    int unloads = 0;
};

TEST_F(SoakTest, LevelsPlayedAndReloadedHundredsOfTimesLeaveAnEmptyWorldAndFlatMemory) {
    // Warm-up: every level once, so every picture and sound is loaded before the first figure.
    for (int level = 1; level <= kLastLevel; ++level) {
        GameLayer* layer = startLevel(level);
        frames(2);
        expectEmptyAfterUnload(layer);
    }
    const double heapAtStart = liveHeapMiB();
    const double peakAtStart = static_cast<double>(reliability::peakResidentKiB()) / 1024.0;

    const int solutionLevels = reliability::scaled(3, kLastLevel);
    for (int level = 1; level <= solutionLevels; ++level) {
        GameLayer* layer = startLevel(level == solutionLevels ? kLastLevel : level);
        playSolution(layer, layer->getLevelNumber());
        expectEmptyAfterUnload(layer);
    }
    for (int level = 1; level <= kLastLevel; ++level) {
        GameLayer* layer = startLevel(level);
        randomTaps(reliability::scaled(8, 40), 20);
        expectEmptyAfterUnload(layer);
    }

    // Reloads in the same layer, restarts through the result flow, and new scenes, in turn.
    const int cycles = reliability::scaled(45, 500);
    GameLayer* layer = startLevel(1);
    double peakAfterFirstCycles = 0.0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        if (cycle == cycles / 5)
            peakAfterFirstCycles = static_cast<double>(reliability::peakResidentKiB()) / 1024.0;
        const int level = cycle % kLastLevel + 1;
        randomTaps(2, 15);
        expectEmptyAfterUnload(layer);
        switch (cycle % 3) {
            case 0:
                layer->LoadLevel(level);
                break;
            case 1:
                layer->onRestartLevel(nullptr);
                break;
            default:
                layer = startLevel(level);
                break;
        }
        frames(5);
    }
    expectEmptyAfterUnload(layer);

    const double heapAtEnd = liveHeapMiB();
    const double peakAtEnd = static_cast<double>(reliability::peakResidentKiB()) / 1024.0;
    std::printf(
        "soak: %d solutions, %d unloads, %d restart cycles; heap in use %.1f -> %.1f MiB, "
        "peak resident %.1f (start), %.1f (a fifth of the cycles), %.1f MiB (end)\n",
        solutionLevels, unloads, cycles, heapAtStart, heapAtEnd, peakAtStart, peakAfterFirstCycles,
        peakAtEnd);
    EXPECT_LT(heapAtEnd - heapAtStart, kMostHeapGrowthMiB);
    // The resident size also holds the sanitizer's quarantine of freed memory (scripts/soak caps it at
    // 16 MiB): once that is full it must stop growing.
    if (reliability::isSoak()) {
        EXPECT_LT(peakAtEnd - peakAfterFirstCycles, kMostResidentGrowthMiB);
    }
}

}  // namespace
