// Work handed to the game's thread by other threads.
//
// The engine runs on one thread: the scene graph, the scheduler, the event
// dispatcher and the settings store have no locks and are touched only by the
// thread that runs the frame. A thread that is not that one (the platform's UI
// thread answering a request of the game) posts a task here instead of calling
// into the game; the director runs every task posted so far at the start of
// its next frame, in the order they were posted (Director::postToMainThread).
// Not a worker pool or a timer: nothing runs here off the game's thread, and
// the queue's lock is held only to add or take tasks, never while one runs.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace engine {

class TaskQueue {
  public:
    using Task = std::function<void()>;

    // Any thread. An empty task is ignored.
    void post(Task task);
    // The game's thread only: runs the tasks posted before the call and
    // returns how many ran; what they post in turn waits for the next call.
    std::size_t runPending();
    // Drops the waiting tasks without running them.
    void clear();
    std::size_t pendingCount() const;

  private:
    mutable std::mutex m_mutex;
    std::vector<Task> m_waiting;
    // Whether m_waiting may hold a task: set under the lock, read without it,
    // so that a frame with nothing posted (nearly every one) takes no lock.
    std::atomic<bool> m_hasWaiting{false};
    std::vector<Task> m_running;  // these two: the game's thread only
    bool m_isRunning = false;
};

}  // namespace engine
