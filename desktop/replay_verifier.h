// Proves a new best run before its score goes on the leaderboard: the wobbity
// program itself plays the replay again in a worker process
// ("wobbity --replay FILE --headless --verify"), which ends with 0 only when
// the run ends with the result, score and steps it claims. The frame loop
// polls the worker's end without waiting (poll() before every frame), so a
// frame never stalls; the run goes on the board only when the worker said yes
// and the replay file is still the one it played.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "RunRecorder.h"
#include "leaderboard.h"

namespace desktop {

class WorkerVerifier : public ReplayVerifier {
  public:
    // program: the wobbity program; resourcesDir: the --resources folder to pass on, if any.
    WorkerVerifier(std::string program, std::string resourcesDir, std::string settingsFolder);
    ~WorkerVerifier() override;

    void verifyBestRun(const std::string& path, const Replay& claimed) override;
    // Looks at the workers without waiting; a worker that has ended is handled.
    void poll();
    // At the program's end: waits at most this long for the workers, then stops them.
    void finish(double seconds);
    std::size_t runningWorkers() const { return m_jobs.size(); }

  private:
    struct Job {
        pid_t pid = -1;
        std::string path;
        BoardEntry entry;
    };
    void handleEnd(const Job& job, int status);

    std::string m_program;
    std::string m_resourcesDir;
    Leaderboard m_board;
    std::vector<Job> m_jobs;
};

}  // namespace desktop
