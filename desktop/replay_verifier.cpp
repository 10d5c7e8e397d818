/*
 * Runs one child process for each claimed best run and turns its exit status into a leaderboard
 * entry. verifyBestRun() starts the child and records it in m_jobs, poll() collects those that
 * have ended, and handleEnd() decides. A job stays in m_jobs exactly as long as its process has
 * not been waited for, and finish() empties the list by force.
 */
#include "replay_verifier.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <cstring>

#include "engine/files.h"
#include "engine/log.h"

extern char** environ;

namespace desktop {

WorkerVerifier::WorkerVerifier(std::string program, std::string resourcesDir, std::string settingsFolder)
    : m_program(std::move(program)),
      m_resourcesDir(std::move(resourcesDir)),
      m_board(std::move(settingsFolder)) {}

WorkerVerifier::~WorkerVerifier() {
    finish(0.0);
}

void WorkerVerifier::verifyBestRun(const std::string& path, const Replay& claimed) {
    std::vector<std::string> args{m_program, "--replay", path, "--headless", "--verify"};
    if (!m_resourcesDir.empty()) args.insert(args.end(), {"--resources", m_resourcesDir});
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    // argv points into the strings of `args`, so `args` must be complete before this loop; a later
    // insertion could move them.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The game's own chatter stays out of the player's terminal; warnings still show.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, m_program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself. Leaving here also keeps a pid of -1 out of
    // m_jobs, where kill() would take it as every process.
    if (failed != 0) {
        engine::logWarning("cannot check the best run of level %d (%s: %s); it stays off the leaderboard",
                           claimed.level, m_program.c_str(), std::strerror(failed));
        return;
    }
    // The hash of the claimed replay is kept so that handleEnd() can tell whether the file still
    // holds that run.
    const BoardEntry entry{claimed.level, claimed.score, claimed.steps, fnv1a64(writeReplay(claimed))};
    m_jobs.push_back({pid, path, entry});
}

void WorkerVerifier::poll() {
    for (std::size_t i = 0; i < m_jobs.size();) {
        int status = 0;
        const pid_t done = ::waitpid(m_jobs[i].pid, &status, WNOHANG);
        if (done == 0) {
            ++i;
            continue;
        }
        // Copied because the erase destroys the element. `i` stays put, as the next job moves into
        // its place.
        const Job job = m_jobs[i];
        m_jobs.erase(m_jobs.begin() + static_cast<std::ptrdiff_t>(i));
        handleEnd(job, done < 0 ? -1 : status);
    }
}

void WorkerVerifier::handleEnd(const Job& job, int status) {
    if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        engine::logWarning(
            "the best run of level %d (%d points) did not replay to its score; it stays off the "
            "leaderboard",
            job.entry.level, job.entry.score);
        return;
    }
    // A better run may have replaced the file meanwhile: that one has its own worker.
    std::optional<std::string> bytes;
    if (engine::FileUtils::getInstance()->isFileExist(job.path))
        bytes = engine::FileUtils::readFile(job.path, Replay::kMostFileBytes);
    if (!bytes || fnv1a64(*bytes) != job.entry.replayHash) return;
    if (m_board.addVerifiedRun(job.entry))
        engine::log("the best run of level %d (%d points) replayed to its score: on the leaderboard",
                    job.entry.level, job.entry.score);
}

// finish(2.0) polls about 200 times, 10 ms apart. With 0.0, as in the destructor, the loop is
// skipped and remaining workers are killed at once.
void WorkerVerifier::finish(double seconds) {
    constexpr long kPauseNanoseconds = 10'000'000;
    for (double waited = 0.0; !m_jobs.empty() && waited < seconds; waited += 0.01) {
        poll();
        if (m_jobs.empty()) break;
        const timespec pause{0, kPauseNanoseconds};
        ::nanosleep(&pause, nullptr);
    }
    for (const Job& job : m_jobs) {
        ::kill(job.pid, SIGKILL);
        // A killed child remains a zombie until it is waited for.
        int status = 0;
        ::waitpid(job.pid, &status, 0);
    }
    m_jobs.clear();
}

}  // namespace desktop
