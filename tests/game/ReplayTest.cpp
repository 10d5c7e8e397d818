// Replays: a recorded run plays again exactly (whatever its frame times), the
// best run's ghost drives its path without touching anything, and a replay
// that is damaged, edited or made on another version of its level is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "GameFixture.h"
#include "GameLayer.h"
#include "GameScene.h"
#include "GhostCar.h"
#include "Player.h"
#include "Replay.h"
#include "ReplayDriver.h"
#include "RunRecorder.h"
#include "engine/background_work.h"
#include "engine/director.h"
#include "engine/files.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/menu.h"
#include "engine/settings.h"
#include "engine/sprite.h"

using namespace engine;

namespace {

constexpr int kLevel = 3;

class ReplayTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        SettingsStore::getInstance()->setIntegerForKey("TotalScore", 0);
        setLogSink([this](LogLevel level, const std::string& line) {
            if (level >= LogLevel::Warning) warnings.push_back(line);
        });
    }
    void TearDown() override {
        ReplayDriver::setActive(nullptr);
        setLogSink({});
        GameTest::TearDown();
    }

    // A new game scene for the level, running (a scene that replaces another comes in with a frame).
    GameLayer* play(int level) {
        auto* scene = new GameScene();
        const bool replacing = Director::getInstance()->getRunningScene() != nullptr;
        if (replacing) {
            Director::getInstance()->replaceScene(scene, 0.0f);
        } else {
            Director::getInstance()->runWithScene(scene);
        }
        scene->onLoadLevel(level);
        scene->release();
        if (replacing) {
            double dt = 1.0 / 60.0;
            ReplayDriver::drive(dt);
            Director::getInstance()->mainLoop(static_cast<float>(dt));
        }
        return scene->getGameLayer();
    }
    GameLayer* layer() const {
        return static_cast<GameScene*>(Director::getInstance()->getRunningScene())->getGameLayer();
    }
    bool ended() const { return layer()->isFailedPopupShown() || layer()->isCompletePopupShown(); }

    // Plays the solution's taps (as touches), with frame times from dtOf(frame) and a pause.
    template <typename FrameTime>
    void playSolution(FrameTime dtOf, int pauseAt = -1, int pauseFrames = 0) {
        const std::vector<int> taps = solutionTapFrames(kLevel);
        std::size_t next = 0;
        double time = 0.0;
        for (int frame = 0; frame < 4000 && !ended(); ++frame) {
            // The solution's taps are at 1/60 s frames: here they come at the same game time.
            if (next < taps.size() && time + 1e-9 >= taps[next] / 60.0) {
                touch(TouchPhase::Began, frame);
                ++next;
            }
            if (frame == pauseAt) {
                layer()->onPause(nullptr);
                for (int i = 0; i < pauseFrames; ++i) Director::getInstance()->mainLoop(1.0f / 60.0f);
                layer()->onResumeLevel(nullptr);
            }
            const float dt = dtOf(frame);
            Director::getInstance()->mainLoop(dt);
            time += static_cast<double>(dt);
        }
        RunRecorder::finishSaves();  // the run reaches its files off the game's thread
    }
    void touch(TouchPhase phase, int id) {
        InputEvent input;
        input.kind = InputEvent::Kind::Touch;
        input.phase = phase;
        input.touchId = id;
        input.location = {384.0f, 512.0f};
        Director::getInstance()->queueInput(input);
        input.phase = TouchPhase::Ended;
        Director::getInstance()->queueInput(input);
    }
    // Lets the driver run the replay to its end, as the frame loop does.
    void driveToEnd() {
        for (int frame = 0; frame < 20000 && ReplayDriver::active(); ++frame) {
            double dt = 1.0 / 60.0;
            if (!ReplayDriver::drive(dt)) break;
            Director::getInstance()->mainLoop(static_cast<float>(dt));
        }
    }
    // The play records of the trace, from the level's load on (frame numbers aside).
    std::vector<std::string> playRecords(std::size_t from = 0) const {
        std::vector<std::string> out;
        for (std::size_t i = from; i < trace.size(); ++i) {
            if (trace[i].ev != "play") continue;
            std::ostringstream line;
            for (const auto& [key, value] : trace[i].fields) {
                line << key << "=";
                std::visit(
                    [&line](const auto& v) {
                        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::vector<double>>) {
                            for (double d : v) line << d << ",";
                        } else if constexpr (std::is_same_v<std::decay_t<decltype(v)>,
                                                            std::vector<long long>>) {
                            for (long long d : v) line << d << ",";
                        } else {
                            line << v;
                        }
                    },
                    value);
                line << " ";
            }
            out.push_back(line.str());
        }
        return out;
    }
    static std::string firstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
        for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
            if (i >= a.size() || i >= b.size() || a[i] != b[i])
                return "record " + std::to_string(i) + " of " + std::to_string(a.size()) + "/" +
                       std::to_string(b.size()) + ": " + (i < a.size() ? a[i] : "") + " | " +
                       (i < b.size() ? b[i] : "");
        }
        return "";
    }
    // The first line where two texts differ (a whole replay is too long to show).
    static std::string firstDifference(const std::string& a, const std::string& b) {
        std::istringstream left(a), right(b);
        std::string x, y;
        for (int line = 1;; ++line) {
            const bool moreLeft = static_cast<bool>(std::getline(left, x));
            const bool moreRight = static_cast<bool>(std::getline(right, y));
            if (!moreLeft && !moreRight) return "";
            if (x != y || moreLeft != moreRight) return "line " + std::to_string(line) + ": " + x + " | " + y;
        }
    }
    std::string fileText(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::vector<std::string> warnings;
};

// A run at uneven frame times (a window's clock: long frames, short ones, one
// of 0) with a pause plays again frame for frame: the same car, speed, gravity,
// score and lives in every update, and the replay it records is the same file.
TEST_F(ReplayTest, ARecordedRunReplaysToTheSameTraceWhateverItsFrameTimes) {
    const auto uneven = [](int frame) {
        static constexpr float kTimes[] = {1.0f / 60.0f, 0.0171f, 0.0163f, 1.0f / 30.0f,
                                           0.0f,         0.0083f, 0.021f};
        return kTimes[frame % 7];
    };
    play(kLevel);
    const std::size_t firstRecord = trace.size();
    playSolution(uneven, 400, 25);
    ASSERT_TRUE(ended());
    const Replay recorded = layer()->getRunRecorder()->lastRun();
    const std::vector<std::string> original = playRecords(firstRecord);
    ASSERT_GT(recorded.frames.size(), 100u);
    ASSERT_EQ(recorded.pauses.size(), 1u);
    ASSERT_GE(recorded.taps.size(), 5u);

    ReplayDriver::setActive(std::make_unique<ReplayDriver>(recorded, true));
    play(kLevel);
    const std::size_t replayFirst = trace.size();
    driveToEnd();
    ASSERT_NE(ReplayDriver::active(), nullptr);
    EXPECT_TRUE(ReplayDriver::active()->endedAsClaimed()) << ReplayDriver::active()->describeEnd();
    EXPECT_EQ(firstDifference(playRecords(replayFirst), original), "");
    EXPECT_EQ(firstDifference(writeReplay(layer()->getRunRecorder()->lastRun()), writeReplay(recorded)), "");
}

// The finished run is kept as the best; the next attempt shows its ghost,
// which is where the car was at every step (within a point), has no body, and
// changes nothing: the same taps give the same run, ghost or not.
TEST_F(ReplayTest, TheBestRunsGhostFollowsItsPathAndTouchesNothing) {
    const auto even = [](int) { return 1.0f / 60.0f; };
    play(kLevel);
    const std::size_t first = trace.size();
    playSolution(even);
    ASSERT_TRUE(layer()->isCompletePopupShown());
    const std::vector<std::string> withoutGhost = playRecords(first);
    const std::optional<Replay> best = RunRecorder::loadBestRun(kLevel);
    ASSERT_TRUE(best);
    EXPECT_EQ(best->score, layer()->getScore());
    EXPECT_TRUE(std::filesystem::exists(lastReplayPath(kLevel)));

    GameLayer* second = play(kLevel);
    const int bodiesWithGhost = second->GetWorld()->GetBodyCount();
    const std::size_t again = trace.size();
    const std::vector<int> taps = solutionTapFrames(kLevel);
    std::size_t next = 0;
    float farthest = 0.0f;
    int framesCompared = 0;
    for (int frame = 0; frame < 4000 && !ended(); ++frame) {
        if (next < taps.size() && taps[next] == frame) {
            touch(TouchPhase::Began, frame);
            ++next;
        }
        Director::getInstance()->mainLoop(1.0f / 60.0f);
        const Sprite* ghost = layer()->getRunRecorder()->getGhost()->getSprite();
        const Sprite* car = layer()->getPlayer()->getPlayerSprite();
        if (!ghost || !car || !layer()->getPlayer()->getPlayerBody()) continue;
        farthest = std::max(farthest, ghost->getPosition().distance(car->getPosition()));
        EXPECT_LT(ghost->getLocalZOrder(), car->getLocalZOrder());
        EXPECT_LT(ghost->getOpacity(), 255);
        ++framesCompared;
    }
    EXPECT_GT(framesCompared, 1900);
    EXPECT_LE(farthest, 1.0f);
    EXPECT_EQ(firstDifference(playRecords(again), withoutGhost), "");
    // The world holds what it held without a ghost: the car, the walls and the obstacles.
    GameLayer* third = play(kLevel);
    setGhostWanted(false);
    GameLayer* fourth = play(kLevel);
    EXPECT_EQ(fourth->GetWorld()->GetBodyCount(), bodiesWithGhost);
    EXPECT_EQ(
        fourth->getRunRecorder()->getGhost() ? fourth->getRunRecorder()->getGhost()->getSprite() : nullptr,
        nullptr);
    (void)third;
    EXPECT_TRUE(warnings.empty()) << warnings.front();
}

TEST_F(ReplayTest, WatchingTheBestRunPlaysItFromTheCompletePopupAndKeepsItAsItWas) {
    play(kLevel);
    playSolution([](int) { return 1.0f / 60.0f; });
    ASSERT_TRUE(layer()->isCompletePopupShown());
    const std::string bestBefore = fileText(bestReplayPath(kLevel));
    const int score = layer()->getScore();
    ASSERT_TRUE(ReplayDriver::watchBestRun(kLevel));
    for (int frame = 0; frame < 4000 && ReplayDriver::active(); ++frame) {
        double dt = 1.0 / 60.0;
        ReplayDriver::drive(dt);
        Director::getInstance()->mainLoop(static_cast<float>(dt));
    }
    EXPECT_EQ(ReplayDriver::active(), nullptr);  // the watched run is over: the player has the game
    EXPECT_TRUE(layer()->isCompletePopupShown());
    EXPECT_EQ(layer()->getScore(), score);
    EXPECT_EQ(fileText(bestReplayPath(kLevel)), bestBefore);
}

// A replay is outside input: damage, edits, another level version, sizes and counts.
TEST_F(ReplayTest, DamagedEditedAndForeignReplaysAreRefused) {
    play(kLevel);
    playSolution([](int) { return 1.0f / 60.0f; });
    const std::string good = fileText(bestReplayPath(kLevel));
    Replay replay;
    std::string error;
    ASSERT_TRUE(readReplay(good, replay, error)) << error;
    EXPECT_TRUE(matchesLevelFile(replay, error));

    // Edits that keep the check line right are caught by playing the run again.
    Replay cheat = replay;
    cheat.score += 500;
    ReplayDriver::setActive(std::make_unique<ReplayDriver>(cheat, true));
    play(kLevel);
    driveToEnd();
    EXPECT_FALSE(ReplayDriver::active()->endedAsClaimed());
    EXPECT_NE(ReplayDriver::active()->describeEnd().find("claims complete with"), std::string::npos);
    Replay shifted = replay;
    shifted.taps.erase(shifted.taps.begin() + 3);
    ReplayDriver::setActive(std::make_unique<ReplayDriver>(shifted, true));
    play(kLevel);
    driveToEnd();
    EXPECT_FALSE(ReplayDriver::active()->endedAsClaimed());

    Replay otherVersion = replay;
    otherVersion.levelHash ^= 1;
    EXPECT_FALSE(matchesLevelFile(otherVersion, error));
    EXPECT_NE(error.find("another version of LevelData3.xml"), std::string::npos) << error;
    std::ofstream(bestReplayPath(kLevel), std::ios::trunc) << writeReplay(otherVersion);
    EXPECT_FALSE(RunRecorder::loadBestRun(kLevel));

    const auto edit = [&good](const std::string& from, const std::string& to, bool recheck) {
        std::string text = good;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at == std::string::npos) return text;
        text.replace(at, from.size(), to);
        if (!recheck) return text;
        const auto check = text.rfind("check fnv1a64 ");
        return text.substr(0, check) + "check fnv1a64 " + hex64(fnv1a64(text.substr(0, check))) + "\n";
    };
    const std::string pathLine = "path " + std::to_string(replay.path.size()) + "\n";
    const struct {
        std::string text;
        const char* says;
    } cases[] = {
        {edit("result complete 1020", "result complete 9020", false), "damaged or edited"},
        {good.substr(0, good.size() / 2), "damaged or edited"},
        {"", "damaged or edited"},
        {edit("wobbity-replay 1", "wobbity-replay 2", true), "another format version"},
        {edit("level 3\n", "level 16\n", true), "level N"},
        {edit("level 3\n", "level ../3\n", true), "level N"},
        {edit("dt 3c888889", "dt 7fc00000", true), "frame time outside"},
        {edit("dt 3c888889 2217", "dt 3c888889 99999999", true), "dt BITS COUNT"},
        {edit("t 175\n", "t 99999\n", true), "t STEP"},
        {edit("t 266\nt 375", "t 375\nt 266", true), "t STEP"},
        {edit("taps 21\n", "taps 22\n", true), "\"t STEP\""},
        {edit("pauses 0\n", "pauses 9999999999\n", true), "pauses COUNT"},
        {edit("lives 3\n", "lives  3\n", true), "lives N"},
        {edit("lives 3\n", "lives 03\n", true), "lives N"},
        {edit(pathLine, "path " + std::to_string(replay.steps + 2) + "\n", true), "path COUNT"},
        {edit("\ncheck", "\nextra line\ncheck", true), "more than a replay holds"},
    };
    for (const auto& c : cases) {
        Replay read;
        EXPECT_FALSE(readReplay(c.text, read, error)) << c.says;
        EXPECT_NE(error.find(c.says), std::string::npos) << error << " (expected " << c.says << ")";
    }
}

// Only a better finished run replaces the best; a failed run is kept as the last only.
TEST_F(ReplayTest, TheBestIsTheFinishedRunWithTheHighestScoreThenTheFewestSteps) {
    Replay a;
    a.outcome = RunOutcome::Complete;
    a.score = 100;
    a.steps = 500;
    Replay b = a;
    b.steps = 400;
    Replay c = a;
    c.score = 120;
    c.steps = 900;
    Replay failed = c;
    failed.outcome = RunOutcome::Failed;
    failed.score = 5000;
    EXPECT_TRUE(isBetterRun(b, a));
    EXPECT_FALSE(isBetterRun(a, b));
    EXPECT_TRUE(isBetterRun(c, b));
    EXPECT_FALSE(isBetterRun(failed, a));
    EXPECT_TRUE(isBetterRun(a, failed));
    EXPECT_FALSE(isBetterRun(a, a));

    play(kLevel);
    playSolution([](int) { return 1.0f / 60.0f; });
    const std::string best = fileText(bestReplayPath(kLevel));
    play(kLevel);  // no taps at all: the car crashes early
    for (int frame = 0; frame < 4000 && !ended(); ++frame) Director::getInstance()->mainLoop(1.0f / 60.0f);
    ASSERT_TRUE(layer()->isFailedPopupShown());
    RunRecorder::finishSaves();
    EXPECT_EQ(fileText(bestReplayPath(kLevel)), best);
    Replay last;
    std::string error;
    ASSERT_TRUE(loadReplayFile(lastReplayPath(kLevel), last, error)) << error;
    EXPECT_EQ(last.outcome, RunOutcome::Failed);
    EXPECT_TRUE(last.taps.empty());
}

// Whether a node or one of its children shows the words.
bool showsWords(const Node* node, const std::string& words) {
    if (const auto* label = dynamic_cast<const Label*>(node); label && label->getString() == words)
        return true;
    for (const Node* child : node->getChildren()) {
        if (showsWords(child, words)) return true;
    }
    return false;
}

// The frame that ends a level neither formats the run nor syncs the disk: the
// save waits its turn off the game's thread (held here behind another job),
// the pop-up offers the best run at once, and the new best reaches the
// verifier on the game's thread once it is written.
TEST_F(ReplayTest, TheFrameThatEndsALevelLeavesTheSaveToTheBackground) {
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "a page has no threads: a save runs where it is handed in";
#endif
    struct CountingVerifier : ReplayVerifier {
        std::vector<std::string> paths;
        std::vector<std::thread::id> threads;
        void verifyBestRun(const std::string& path, const Replay&) override {
            paths.push_back(path);
            threads.push_back(std::this_thread::get_id());
        }
    } verifier;
    // Let go however the test ends: a held worker would hold every later save.
    struct Hold {
        std::promise<void> promise;
        bool released = false;
        void release() {
            if (!released) promise.set_value();
            released = true;
        }
        ~Hold() {
            release();
            RunRecorder::finishSaves();
            ReplayVerifier::install(nullptr);
        }
    } hold;
    ReplayVerifier::install(&verifier);
    play(kLevel);  // (a level's load reads the best run for its ghost, so it waits for the saves)
    BackgroundWork::shared().run([held = hold.promise.get_future().share()] { held.wait(); });
    const std::vector<int> taps = solutionTapFrames(kLevel);
    std::size_t next = 0;
    for (int frame = 0; frame < 4000 && !ended(); ++frame) {
        if (next < taps.size() && frame >= taps[next]) {
            touch(TouchPhase::Began, frame);
            ++next;
        }
        Director::getInstance()->mainLoop(1.0f / 60.0f);
    }
    ASSERT_TRUE(layer()->isCompletePopupShown());
    EXPECT_TRUE(showsWords(layer()->getCompletePopup(), "Watch best run"));
    for (int frame = 0; frame < 10; ++frame) Director::getInstance()->mainLoop(1.0f / 60.0f);
    EXPECT_FALSE(std::filesystem::exists(lastReplayPath(kLevel)));
    EXPECT_FALSE(std::filesystem::exists(bestReplayPath(kLevel)));
    EXPECT_TRUE(verifier.paths.empty());

    hold.release();
    RunRecorder::finishSaves();
    EXPECT_TRUE(std::filesystem::exists(lastReplayPath(kLevel)));
    ASSERT_TRUE(RunRecorder::loadBestRun(kLevel));
    ASSERT_EQ(verifier.paths, std::vector<std::string>{bestReplayPath(kLevel)});
    EXPECT_EQ(verifier.threads.front(), std::this_thread::get_id());
    EXPECT_TRUE(warnings.empty()) << warnings.front();
}

}  // namespace
