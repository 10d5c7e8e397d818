// Tasks other threads post to the game's thread: when they run in the frame,
// in what order, and that posting from many threads at once loses none; and
// the background work that hands its results back that way.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/background_work.h"
#include "engine/director.h"
#include "engine/event.h"
#include "engine/task_queue.h"
#include "engine_fixture.h"

using engine_test::EngineFixture;
using Steps = std::vector<std::string>;

namespace {

class PostedTasksTest : public EngineFixture {};

TEST_F(PostedTasksTest, RunAtTheStartOfTheNextFrameBeforeInputAndUpdates) {
    Steps steps;
    engine::Scene* scene = runScene();
    scene->schedule([&steps](float) { steps.push_back("update"); }, "update");
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&steps](engine::Touch*, engine::Event*) {
        steps.push_back("touch");
        return true;
    };
    director()->getEventDispatcher().addEventListenerWithSceneGraphPriority(listener, scene);

    director()->postToMainThread([&steps] { steps.push_back("first"); });
    director()->postToMainThread([&steps] { steps.push_back("second"); });
    EXPECT_EQ(steps, Steps{}) << "posting runs nothing";
    touchBegan({100.0f, 100.0f});  // queues the touch and runs one frame
    EXPECT_EQ(steps, (Steps{"first", "second", "touch", "update"}));
    steps.clear();
    frames(1);
    EXPECT_EQ(steps, Steps{"update"}) << "a task runs once";
}

TEST_F(PostedTasksTest, TaskPostedByATaskWaitsForTheNextFrame) {
    Steps steps;
    director()->postToMainThread([this, &steps] {
        steps.push_back("outer");
        director()->postToMainThread([&steps] { steps.push_back("inner"); });
    });
    frames(1);
    EXPECT_EQ(steps, Steps{"outer"});
    frames(1);
    EXPECT_EQ(steps, (Steps{"outer", "inner"}));
}

TEST_F(PostedTasksTest, StoppedLoopStillRunsThemAndResetDropsThem) {
    int ran = 0;
    director()->stopAnimation();
    director()->postToMainThread([&ran] { ++ran; });
    frames(1);
    EXPECT_EQ(ran, 1) << "an answer does not wait for the game to come back to the foreground";
    EXPECT_EQ(director()->getTotalFrames(), 0u) << "but no frame ran";

    director()->postToMainThread([&ran] { ++ran; });
    director()->reset();
    frames(1);
    EXPECT_EQ(ran, 1);
}

TEST(TaskQueueTest, ManyThreadsPostingWhileFramesRunLoseNothingAndKeepEachThreadsOrder) {
    constexpr int kThreads = 4;
    constexpr int kTasksEach = 2000;
    engine::TaskQueue queue;
    const std::thread::id gameThread = std::this_thread::get_id();
    std::vector<std::vector<int>> seen(kThreads);  // touched only by the tasks, on this thread
    int offThread = 0;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kTasksEach; ++i) {
                queue.post([&, t, i] {
                    if (std::this_thread::get_id() != gameThread) ++offThread;
                    seen[t].push_back(i);
                });
            }
        });
    }
    // Frames run while the threads post; how the posts fall between them does not matter.
    std::size_t ran = 0;
    for (int frame = 0; frame < 200; ++frame) ran += queue.runPending();
    for (std::thread& poster : posters) poster.join();
    ran += queue.runPending();

    EXPECT_EQ(ran, static_cast<std::size_t>(kThreads * kTasksEach));
    EXPECT_EQ(queue.pendingCount(), 0u);
    EXPECT_EQ(offThread, 0);
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kTasksEach));
        for (int i = 0; i < kTasksEach; ++i) ASSERT_EQ(seen[t][i], i);
    }
}

// Jobs run one at a time in their order, off the thread that hands them in;
// waitUntilIdle waits for them, and the end of the worker ends every job
// handed in (a run asked to be saved is saved).
TEST_F(PostedTasksTest, BackgroundJobsRunInTurnOffTheGameThreadAndAllEnd) {
#ifdef __EMSCRIPTEN__
    // A page has no threads: a job runs at once, where it is handed in.
    engine::BackgroundWork work;
    int ran = 0;
    work.run([&ran] { ++ran; });
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(work.isBusy());
    GTEST_SKIP() << "the rest needs a thread";
#endif
    std::vector<int> order;  // written by the worker only, read after a wait
    std::vector<std::thread::id> threads;
    {
        engine::BackgroundWork work;
        for (int i = 0; i < 50; ++i) {
            work.run([&order, &threads, i] {
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
            });
        }
        work.waitUntilIdle();
        EXPECT_FALSE(work.isBusy());
        ASSERT_EQ(order.size(), 50u);
        for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
        for (const std::thread::id id : threads) EXPECT_NE(id, std::this_thread::get_id());

        // A job's answer comes back to the game's thread at the next frame.
        std::string answer;
        work.run([this, &answer] { director()->postToMainThread([&answer] { answer = "saved"; }); });
        work.waitUntilIdle();
        EXPECT_EQ(answer, "");
        runScene();
        frames(1);
        EXPECT_EQ(answer, "saved");
        for (int i = 50; i < 60; ++i) work.run([&order, i] { order.push_back(i); });
    }  // no wait: the worker's end ends them
    EXPECT_EQ(order.size(), 60u);
    EXPECT_EQ(order.back(), 59);
}

}  // namespace
