// Work that would hold a frame up: formatting a replay and syncing it to the
// disk takes a few milliseconds, which the frame that ends a level cannot
// spare. Such jobs run here, one at a time and in the order they were handed
// in, on one thread of the engine's own (started with the first job, kept
// until the process ends).
//
// A job must not touch the scene graph, the scheduler, the settings store or
// the log (they belong to the game's thread, see task_queue.h): it gets what
// it needs when it is handed in and gives its results back with
// Director::postToMainThread. waitUntilIdle returns once every job handed in
// before it has ended; the game calls it before it reads a file a job writes,
// and before the program ends. The web build has no threads: there a job runs
// at once, inside run().
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace engine {

class BackgroundWork {
  public:
    using Job = std::function<void()>;

    // The one the game uses.
    static BackgroundWork& shared();

    BackgroundWork() = default;
    // Ends the jobs handed in, then the thread.
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // Any thread. An empty job is ignored. Runs the job at once where no
    // thread can be started.
    void run(Job job);
    // Blocks until every job handed in before the call has ended.
    void waitUntilIdle();
    // Whether a job is waiting or running.
    bool isBusy() const;

  private:
    void work();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    bool m_running = false;  // a job is out of the queue and running
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace engine
