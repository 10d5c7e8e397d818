// Snapshots of a running level by fork(): a Box2D world cannot be copied, but
// the whole process can. Each job runs in a child forked from the caller at
// its current frame, so trying a tap costs only the frames after it, and the
// children run side by side on every core. The caller's own run is untouched.
//
// The game writes its settings on the way (checkpoints, the unlocked level),
// so every child first moves the settings store to a private copy of the
// caller's settings folder.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace levelcheck {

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

class ChildPool {
  public:
    // settingsDir: the folder the caller's settings store uses; scratchDir: where children keep theirs.
    ChildPool(int parallel, std::string settingsDir, std::string scratchDir);

    // Runs job(0) ... job(count - 1), each in its own child; the results in job order.
    std::vector<JobResult> run(std::size_t count, const std::function<JobResult(std::size_t)>& job);
    // The same for jobs that answer with any amount of bytes; nothing for a child that died.
    std::vector<std::optional<std::string>> runForBytes(std::size_t count,
                                                        const std::function<std::string(std::size_t)>& job);

    int parallel() const { return m_parallel; }

  private:
    [[noreturn]] void runChild(std::size_t index, int writeFd,
                               const std::function<std::string(std::size_t)>& job);

    int m_parallel;
    std::string m_settingsDir;
    std::string m_scratchDir;
};

}  // namespace levelcheck
