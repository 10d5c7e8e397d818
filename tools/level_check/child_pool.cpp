#include "child_pool.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/settings.h"

namespace fs = std::filesystem;

namespace levelcheck {

namespace {
struct Running {
    std::size_t index;
    pid_t pid;
    int readFd;
    std::string bytes;
};

// Reads what is there; false once the child has closed its end.
bool readSome(Running& child) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(child.readFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        child.bytes.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
}

bool reapedCleanly(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}  // namespace

ChildPool::ChildPool(int parallel, std::string settingsDir, std::string scratchDir)
    : m_parallel(std::max(1, parallel)),
      m_settingsDir(std::move(settingsDir)),
      m_scratchDir(std::move(scratchDir)) {}

void ChildPool::runChild(std::size_t index, int writeFd, const std::function<std::string(std::size_t)>& job) {
    const fs::path own = fs::path(m_scratchDir) / ("child-" + std::to_string(::getpid()));
    std::error_code ignored;
    fs::create_directories(own, ignored);
    const fs::path settings = fs::path(m_settingsDir) / engine::SettingsStore::kFileName;
    if (fs::exists(settings, ignored))
        fs::copy_file(settings, own / engine::SettingsStore::kFileName, ignored);
    engine::SettingsStore::getInstance()->setDirectory(own.string());

    const std::string result = job(index);
    std::size_t sent = 0;
    bool whole = true;
    while (sent < result.size()) {
        const ssize_t n = ::write(writeFd, result.data() + sent, result.size() - sent);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            whole = false;
            break;
        }
        sent += static_cast<std::size_t>(n);
    }
    fs::remove_all(own, ignored);
    // No destructors, no exit handlers: the parent still owns everything the child inherited.
    ::_exit(whole ? 0 : 1);
}

std::vector<std::optional<std::string>> ChildPool::runForBytes(
    std::size_t count, const std::function<std::string(std::size_t)>& job) {
    std::vector<std::optional<std::string>> results(count);
    std::vector<Running> running;
    std::size_t next = 0;
    std::fflush(nullptr);  // nothing buffered may be written twice
    while (next < count || !running.empty()) {
        while (next < count && static_cast<int>(running.size()) < m_parallel) {
            int fds[2];
            if (::pipe(fds) != 0) {
                ++next;
                continue;
            }
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(fds[0]);
                for (const Running& other : running) ::close(other.readFd);
                runChild(next, fds[1], job);
            }
            ::close(fds[1]);
            if (pid < 0) {
                ::close(fds[0]);
                ++next;
                continue;
            }
            running.push_back({next++, pid, fds[0], {}});
        }
        // Answers may be larger than a pipe holds: read them as they come, reap a child at its end.
        std::vector<pollfd> watched;
        watched.reserve(running.size());
        for (const Running& child : running) watched.push_back({child.readFd, POLLIN, 0});
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (std::size_t i = running.size(); i-- > 0;) {
            if (watched[i].revents == 0 || readSome(running[i])) continue;
            Running& child = running[i];
            ::close(child.readFd);
            if (reapedCleanly(child.pid)) results[child.index] = std::move(child.bytes);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    return results;
}

std::vector<JobResult> ChildPool::run(std::size_t count, const std::function<JobResult(std::size_t)>& job) {
    const auto answers = runForBytes(count, [&](std::size_t i) {
        const JobResult result = job(i);
        return std::string(reinterpret_cast<const char*>(&result), sizeof result);
    });
    std::vector<JobResult> results(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (answers[i] && answers[i]->size() == sizeof(JobResult))
            std::memcpy(&results[i], answers[i]->data(), sizeof(JobResult));
        else
            results[i] = JobResult{0, 0, 0, true};
    }
    return results;
}

}  // namespace levelcheck
