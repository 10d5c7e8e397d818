#include "child_pool.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

#include "engine/settings.h"

namespace fs = std::filesystem;

namespace levelcheck {

namespace {
struct Running {
    std::size_t index;
    int readFd;
};

bool readWhole(int fd, JobResult& result) {
    auto* bytes = reinterpret_cast<char*>(&result);
    std::size_t got = 0;
    while (got < sizeof result) {
        const ssize_t n = ::read(fd, bytes + got, sizeof result - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}
}  // namespace

ChildPool::ChildPool(int parallel, std::string settingsDir, std::string scratchDir)
    : m_parallel(std::max(1, parallel)),
      m_settingsDir(std::move(settingsDir)),
      m_scratchDir(std::move(scratchDir)) {}

void ChildPool::runChild(std::size_t index, int writeFd, const std::function<JobResult(std::size_t)>& job) {
    const fs::path own = fs::path(m_scratchDir) / ("child-" + std::to_string(::getpid()));
    std::error_code ignored;
    fs::create_directories(own, ignored);
    const fs::path settings = fs::path(m_settingsDir) / engine::SettingsStore::kFileName;
    if (fs::exists(settings, ignored))
        fs::copy_file(settings, own / engine::SettingsStore::kFileName, ignored);
    engine::SettingsStore::getInstance()->setDirectory(own.string());

    const JobResult result = job(index);
    const auto* bytes = reinterpret_cast<const char*>(&result);
    std::size_t sent = 0;
    while (sent < sizeof result) {
        const ssize_t n = ::write(writeFd, bytes + sent, sizeof result - sent);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    fs::remove_all(own, ignored);
    // No destructors, no exit handlers: the parent still owns everything the child inherited.
    ::_exit(0);
}

std::vector<JobResult> ChildPool::run(std::size_t count, const std::function<JobResult(std::size_t)>& job) {
    std::vector<JobResult> results(count);
    std::map<pid_t, Running> running;
    std::size_t next = 0;
    std::fflush(nullptr);  // nothing buffered may be written twice
    while (next < count || !running.empty()) {
        while (next < count && static_cast<int>(running.size()) < m_parallel) {
            int fds[2];
            if (::pipe(fds) != 0) {
                results[next++].childFailed = true;
                continue;
            }
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(fds[0]);
                runChild(next, fds[1], job);
            }
            ::close(fds[1]);
            if (pid < 0) {
                ::close(fds[0]);
                results[next++].childFailed = true;
                continue;
            }
            running[pid] = {next++, fds[0]};
        }
        int status = 0;
        const pid_t done = ::waitpid(-1, &status, 0);
        if (done < 0) {
            if (errno == EINTR) continue;
            break;  // no children left to wait for
        }
        auto it = running.find(done);
        if (it == running.end()) continue;
        JobResult& result = results[it->second.index];
        const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!clean || !readWhole(it->second.readFd, result)) result = JobResult{0, 0, 0, true};
        ::close(it->second.readFd);
        running.erase(it);
    }
    return results;
}

}  // namespace levelcheck
