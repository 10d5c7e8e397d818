// The level checker's pool of snapshots: every job runs in a copy of the
// caller as it was, answers in job order however many workers share them, and
// a job that dies or is no longer needed costs only its own answer.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "child_pool.h"
#include "engine/settings.h"

namespace fs = std::filesystem;
using levelcheck::ChildPool;
using levelcheck::JobPlaces;
using levelcheck::SharedInts;

namespace {

class ChildPoolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/wobbity-pool-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_scratch = pattern;
        fs::create_directories(settingsDir());
        engine::SettingsStore::getInstance()->setDirectory(settingsDir());
    }
    void TearDown() override {
        engine::SettingsStore::getInstance()->setDirectory(engine::SettingsStore::defaultDirectory());
        std::error_code ignored;
        fs::remove_all(m_scratch, ignored);
    }
    std::string settingsDir() const { return (m_scratch / "settings").string(); }
    ChildPool pool(int parallel) const { return ChildPool(parallel, settingsDir(), m_scratch.string()); }

    fs::path m_scratch;
};

std::string answerOf(std::size_t i) {
    // Job 5's answer is larger than a pipe holds.
    return i == 5 ? std::string(300000, 'x') : "job " + std::to_string(i);
}

TEST_F(ChildPoolTest, EveryJobAnswersInJobOrderFromACopyOfTheCaller) {
    const pid_t caller = ::getpid();
    int state = 7;  // what the caller holds when the jobs start
    for (const int parallel : {1, 3, 8}) {
        for (const std::size_t count : {0u, 1u, 2u, 25u}) {
            SCOPED_TRACE("parallel " + std::to_string(parallel) + ", count " + std::to_string(count));
            const auto answers = pool(parallel).runForBytes(count, [&](std::size_t i) {
                const bool copy = ::getpid() != caller && state == 7;
                state = 100;  // only this job's copy changes
                return copy ? answerOf(i) : std::string("not a copy");
            });
            ASSERT_EQ(answers.size(), count);
            for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(answers[i], answerOf(i));
            EXPECT_EQ(state, 7);
        }
    }
}

TEST_F(ChildPoolTest, AJobThatDiesLosesOnlyItsOwnAnswer) {
    // With one worker the last job runs in the worker itself, the others in its children.
    for (const std::size_t dying : {0u, 3u, 5u}) {
        for (const int parallel : {1, 4}) {
            SCOPED_TRACE("job " + std::to_string(dying) + " dies, parallel " + std::to_string(parallel));
            const auto answers = pool(parallel).runForBytes(6, [&](std::size_t i) {
                if (i == dying) std::raise(SIGKILL);
                return "job " + std::to_string(i);
            });
            for (std::size_t i = 0; i < answers.size(); ++i) {
                if (i == dying)
                    EXPECT_FALSE(answers[i].has_value());
                else
                    EXPECT_EQ(answers[i], "job " + std::to_string(i));
            }
        }
    }
    const auto results = pool(2).run(3, [](std::size_t i) {
        if (i == 1) std::raise(SIGKILL);
        return levelcheck::JobResult{1, static_cast<int>(i), 0, false};
    });
    EXPECT_FALSE(results[0].childFailed);
    EXPECT_TRUE(results[1].childFailed);
    EXPECT_EQ(results[2].frame, 2);
}

TEST_F(ChildPoolTest, JobsNoLongerNeededAreNotRunAndSharedIntsCrossProcesses) {
    const SharedInts shared(2, 50);
    const auto answers = pool(3).runForBytes(
        20,
        [&](std::size_t i) {
            shared[0] += 1;  // jobs that ran
            shared.lowerTo(1, static_cast<int>(i));
            return std::string("ran");
        },
        [](std::size_t i) { return i % 2 == 0; });
    for (std::size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i].has_value(), i % 2 == 0) << i;
    EXPECT_EQ(shared[0].load(), 60);
    EXPECT_EQ(shared[1].load(), 0);
    shared.lowerTo(1, 5);
    EXPECT_EQ(shared[1].load(), 0);
}

TEST_F(ChildPoolTest, EachJobStartsFromTheCallersSettingsAndLeavesThemAlone) {
    engine::SettingsStore* settings = engine::SettingsStore::getInstance();
    settings->setIntegerForKey("level", 3);
    settings->flush();
    // Jobs one after the other in the same worker: none may see what the one before saved.
    const auto answers = pool(1).runForBytes(4, [&](std::size_t i) {
        const int seen = settings->getIntegerForKey("level");
        settings->setIntegerForKey("level", 10 + static_cast<int>(i));
        settings->flush();
        const bool own = settings->getDirectory() != settingsDir();
        return std::to_string(seen) + (own ? " own folder" : " caller's folder");
    });
    for (const auto& answer : answers) EXPECT_EQ(answer, "3 own folder");
    EXPECT_EQ(settings->getDirectory(), settingsDir());
    engine::SettingsStore fresh(settingsDir());
    EXPECT_EQ(fresh.getIntegerForKey("level"), 3);
}

TEST_F(ChildPoolTest, WorkersThatPlayOnStartEachJobWhereTheyGotWithWhatTheySavedOnTheWay) {
    engine::SettingsStore* settings = engine::SettingsStore::getInstance();
    settings->setIntegerForKey("level", 3);
    settings->flush();
    int frame = 0;  // how far a snapshot has played
    for (const int parallel : {1, 4}) {
        SCOPED_TRACE("parallel " + std::to_string(parallel));
        const auto answers = pool(parallel).runForBytes(
            12,
            [&](std::size_t i) {
                const int seen = settings->getIntegerForKey("level");
                settings->setIntegerForKey("level", -1);  // a job's own changes reach nobody
                settings->flush();
                return std::to_string(frame - static_cast<int>(i)) + " " + std::to_string(seen - frame);
            },
            {},
            [&](std::size_t i) {
                while (frame < static_cast<int>(i)) {  // each frame saves where it got
                    settings->setIntegerForKey("level", 3 + ++frame);
                    settings->flush();
                }
            });
        for (std::size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i], "0 3") << i;
    }
    EXPECT_EQ(frame, 0);
    EXPECT_EQ(settings->getDirectory(), settingsDir());
    EXPECT_EQ(engine::SettingsStore(settingsDir()).getIntegerForKey("level"), 3);
}

TEST_F(ChildPoolTest, JobsAlongTheCallerStartWhereItWasMovedOnAndSharePlaces) {
    int frame = 0;                   // how far the caller has got
    const SharedInts running(2, 0);  // jobs running now, the most at once
    const JobPlaces places(2);
    const auto answers = pool(3).runAlong(
        5, [&](std::size_t i) { frame = 10 * static_cast<int>(i); },
        [&](std::size_t) {
            // Pools of four in three processes at once, with two places between them.
            const auto tries = pool(4).resized(4, &places).runForBytes(6, [&](std::size_t) {
                const int now = ++running[0];
                int most = running[1].load();
                while (now > most && !running[1].compare_exchange_weak(most, now)) {
                }
                --running[0];
                return std::string("try");
            });
            const bool all =
                std::all_of(tries.begin(), tries.end(), [](const auto& t) { return t == "try"; });
            return std::to_string(frame) + (all ? " all tried" : " a try lost");
        });
    for (std::size_t i = 0; i < answers.size(); ++i)
        EXPECT_EQ(answers[i], std::to_string(10 * i) + " all tried");
    EXPECT_EQ(frame, 40);
    EXPECT_GE(running[1].load(), 1);
    EXPECT_LE(running[1].load(), 2);
}

}  // namespace
