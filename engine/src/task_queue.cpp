#include "engine/task_queue.h"

#include <utility>

namespace engine {

void TaskQueue::post(Task task) {
    if (!task) return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_waiting.push_back(std::move(task));
    m_hasWaiting.store(true, std::memory_order_release);
}

std::size_t TaskQueue::runPending() {
    if (m_isRunning) return 0;  // a task that runs a frame leaves the rest to the outer call
    // A task posted just after this look waits for the next frame, as one
    // posted just after the swap below would.
    if (!m_hasWaiting.load(std::memory_order_acquire)) return 0;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_hasWaiting.store(false, std::memory_order_relaxed);
        if (m_waiting.empty()) return 0;
        m_running.swap(m_waiting);
    }
    // Unlocked while the tasks run: a task may post, and other threads keep posting.
    m_isRunning = true;
    const std::size_t count = m_running.size();
    for (Task& task : m_running) task();
    m_running.clear();
    m_isRunning = false;
    return count;
}

void TaskQueue::clear() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_waiting.clear();
    m_hasWaiting.store(false, std::memory_order_relaxed);
}

std::size_t TaskQueue::pendingCount() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_waiting.size();
}

}  // namespace engine
