/*
 * Runs jobs one at a time, in the order given, on a single thread that the first job starts. run
 * queues a job under the mutex and wakes the worker, which runs it unlocked and then notifies
 * again for waitUntilIdle. Under Emscripten run calls the job directly.
 */
#include "engine/background_work.h"

#include <system_error>
#include <utility>

namespace engine {

BackgroundWork& BackgroundWork::shared() {
    static BackgroundWork work;
    return work;
}

BackgroundWork::~BackgroundWork() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    // The worker returns only once the queue is empty, so this waits for the jobs still queued.
    if (m_thread.joinable()) m_thread.join();
}

void BackgroundWork::run(Job job) {
    if (!job) return;
#ifndef __EMSCRIPTEN__
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_thread.joinable()) {
            try {
                m_thread = std::thread([this] { work(); });
            } catch (const std::system_error&) {
                // Unlocked first: the job may itself call run or isBusy, which take the same
                // mutex.
                lock.unlock();
                job();  // no thread to spare: done here instead
                return;
            }
        }
        m_jobs.push_back(std::move(job));
    }
    // Worker and idle waiters share one condition variable, so waking just one could pick the
    // wrong one.
    m_changed.notify_all();
#else
    job();
#endif
}

void BackgroundWork::waitUntilIdle() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_jobs.empty() && !m_running; });
}

bool BackgroundWork::isBusy() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return !m_jobs.empty() || m_running;
}

void BackgroundWork::work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        // Stopping still ends every job handed in: a replay asked to be saved is saved.
        if (m_jobs.empty()) return;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // Set before unlocking, so a job already off the queue still counts as busy.
        m_running = true;
        lock.unlock();
        job();
        job = nullptr;  // what it captured goes before the next wait
        lock.lock();
        m_running = false;
        m_changed.notify_all();
    }
}

}  // namespace engine
