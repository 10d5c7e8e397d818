// Snapshots of a running level by fork(): a Box2D world cannot be copied, but
// the whole process can. Each job runs in a process forked from the caller at
// its current frame, so trying a tap costs only the frames after it, and the
// jobs run side by side on every core. The caller's own run is untouched.
//
// A call forks at most `parallel` workers from the caller. The workers take
// the jobs one at a time from a counter they share; each forks a child of its
// own for a job (the worker is still the caller's snapshot) and runs the last
// job it takes itself. So the caller forks a few processes per call, and the
// forks of a long batch, which cost as much as a short job, happen on every
// core at once rather than one after the other in the caller.
//
// A job that is no longer needed (a measure that already knows its answer)
// is not started: `needed` is asked in the worker just before, and may read
// what earlier jobs left in SharedInts.
//
// The game writes its settings on the way (checkpoints, the unlocked level),
// so every job first moves the settings store to a private copy of the
// caller's settings folder.
#pragma once

#include <semaphore.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace levelcheck {

// Reads what is there into `into`; false once the other end is closed.
bool readSome(int fd, std::string& into);
// Writes all of it, through interruptions; false when the other end is gone.
bool writeAll(int fd, const char* data, std::size_t size);

// What a job hands back: a few numbers, copied through a pipe.
struct JobResult {
    int standing = 0;  // a Standing
    int frame = 0;
    int score = 0;
    bool childFailed = false;  // the child died before it answered (a crash in the game code)
    // When lost: the height of what the car was lost to, and the first frame that showed it.
    float threatY = 0.0f;
    int threatShownAt = 0;
};

// A few integers that the caller and every process forked after they were made
// (workers, their children) read and change together.
class SharedInts {
  public:
    SharedInts(std::size_t count, int initial);
    ~SharedInts();
    SharedInts(const SharedInts&) = delete;
    SharedInts& operator=(const SharedInts&) = delete;

    std::atomic<int>& operator[](std::size_t i) const { return m_values[i]; }
    // Lowers value i to `value` unless it is lower already.
    void lowerTo(std::size_t i, int value) const;

  private:
    std::atomic<int>* m_values = nullptr;
    std::size_t m_count = 0;
};

// Places for jobs to run in, shared by every pool given them: however many
// such pools run side by side (in processes of their own), no more of their
// jobs than places run at a time. They live in a memory file, so processes
// started afresh share them too: such a process is handed fd() and adopts it.
class JobPlaces {
  public:
    explicit JobPlaces(int count);
    // The places of the process that started this one, from the file it handed down; nothing when
    // `fd` is no such file.
    static std::unique_ptr<JobPlaces> adopt(int fd);
    ~JobPlaces();
    JobPlaces(const JobPlaces&) = delete;
    JobPlaces& operator=(const JobPlaces&) = delete;

    void take() const;
    void giveBack() const;
    // How many are free at this moment (a hint: others take and give back meanwhile).
    int freeNow() const;
    int fd() const { return m_fd; }

  private:
    JobPlaces() = default;
    sem_t* m_free = nullptr;
    int m_fd = -1;
    bool m_owner = false;  // made them, and destroys them
};

class ChildPool {
  public:
    // settingsDir: the folder the caller's settings store uses; scratchDir: where jobs keep theirs.
    // Given places, every job takes one of them while it runs.
    ChildPool(int parallel, std::string settingsDir, std::string scratchDir,
              const JobPlaces* places = nullptr);

    using Needed = std::function<bool(std::size_t)>;
    // Moves a worker's snapshot on to where job i starts. A worker takes its jobs in rising order
    // and calls this before each, so jobs that start further and further along one line each play
    // only their own frames, and a costly frame on the way is played once per worker.
    using Advance = std::function<void(std::size_t)>;

    // Runs job(0) ... job(count - 1), each in a snapshot of the caller (moved on by `advance` when
    // given), started about in that order; the results in job order. A job `needed` turns down is
    // not run (its result says childFailed).
    std::vector<JobResult> run(std::size_t count, const std::function<JobResult(std::size_t)>& job,
                               const Needed& needed = {}, const Advance& advance = {});
    // The same for jobs that answer with any amount of bytes; nothing for a job whose process died
    // or that was not needed.
    std::vector<std::optional<std::string>> runForBytes(std::size_t count,
                                                        const std::function<std::string(std::size_t)>& job,
                                                        const Needed& needed = {},
                                                        const Advance& advance = {});

    // Runs job(0) ... job(count - 1) in order, each in a process forked from the caller as soon as
    // one of `parallel` is free, after advance(i) has moved the caller on to where job i starts.
    std::vector<std::optional<std::string>> runAlong(std::size_t count,
                                                     const std::function<void(std::size_t)>& advance,
                                                     const std::function<std::string(std::size_t)>& job);

    int parallel() const { return m_parallel; }
    const JobPlaces* places() const { return m_places; }
    // A pool of another size for this process's jobs, copying the settings folder it uses now; its
    // jobs each take one of `places` while they run.
    ChildPool resized(int parallel, const JobPlaces* places = nullptr) const;

  private:
    using Job = std::function<std::string(std::size_t)>;
    [[noreturn]] void runWorker(std::atomic<std::size_t>& next, std::size_t count, int toCaller,
                                const Job& job, const Needed& needed, const Advance& advance);
    std::optional<std::string> runInChild(std::size_t index, int toCaller, const Job& job) const;
    std::string runHere(std::size_t index, const Job& job) const;

    int m_parallel;
    const JobPlaces* m_places = nullptr;
    std::string m_settingsDir;
    std::string m_ownSettingsDir;  // in a worker that plays on: the folder its settings are in
    std::string m_scratchDir;
};

}  // namespace levelcheck
