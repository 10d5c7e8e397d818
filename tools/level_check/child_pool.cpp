#include "child_pool.h"

#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "engine/settings.h"

namespace fs = std::filesystem;

namespace levelcheck {

bool readSome(int fd, std::string& into) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        into.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
}

bool writeAll(int fd, const char* data, std::size_t size) {
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::write(fd, data + sent, size - sent);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

// Shared between processes: only atomics that need no lock.
static_assert(std::atomic<std::size_t>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

void* mapShared(std::size_t bytes) {
    void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : memory;
}

// How a worker hands back one job's answer: this, then `size` bytes when answered.
struct AnswerHeader {
    std::uint64_t index = 0;
    std::uint64_t size = 0;
    std::uint64_t answered = 0;  // 0: the job's process died
};

struct Worker {
    pid_t pid;
    int readFd;
    std::string bytes;  // received, not yet taken apart
};

bool reapedCleanly(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool sendAnswer(int fd, std::size_t index, const std::optional<std::string>& answer) {
    const AnswerHeader header{index, answer ? answer->size() : 0u, answer ? 1u : 0u};
    return writeAll(fd, reinterpret_cast<const char*>(&header), sizeof header) &&
           (!answer || writeAll(fd, answer->data(), answer->size()));
}

// Takes every whole answer out of what a worker has sent so far.
void takeAnswers(Worker& worker, std::vector<std::optional<std::string>>& results) {
    std::size_t at = 0;
    for (;;) {
        AnswerHeader header;
        if (worker.bytes.size() - at < sizeof header) break;
        std::memcpy(&header, worker.bytes.data() + at, sizeof header);
        if (worker.bytes.size() - at - sizeof header < header.size) break;
        if (header.answered && header.index < results.size())
            results[header.index] = worker.bytes.substr(at + sizeof header, header.size);
        at += sizeof header + header.size;
    }
    worker.bytes.erase(0, at);
}

}  // namespace

SharedInts::SharedInts(std::size_t count, int initial) : m_count(count) {
    void* memory = mapShared(std::max<std::size_t>(1, count) * sizeof(std::atomic<int>));
    if (!memory) throw std::bad_alloc();
    m_values = static_cast<std::atomic<int>*>(memory);
    for (std::size_t i = 0; i < count; ++i) new (m_values + i) std::atomic<int>(initial);
}

SharedInts::~SharedInts() {
    ::munmap(m_values, std::max<std::size_t>(1, m_count) * sizeof(std::atomic<int>));
}

void SharedInts::lowerTo(std::size_t i, int value) const {
    int seen = m_values[i].load();
    while (value < seen && !m_values[i].compare_exchange_weak(seen, value)) {
    }
}

JobPlaces::JobPlaces(int count) : m_owner(true) {
    m_fd = ::memfd_create("wobbity-job-places", MFD_CLOEXEC);
    void* memory = MAP_FAILED;
    if (m_fd >= 0 && ::ftruncate(m_fd, sizeof(sem_t)) == 0)
        memory = ::mmap(nullptr, sizeof(sem_t), PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
    if (memory == MAP_FAILED) {
        if (m_fd >= 0) ::close(m_fd);
        throw std::bad_alloc();
    }
    m_free = static_cast<sem_t*>(memory);
    ::sem_init(m_free, 1, static_cast<unsigned>(std::max(1, count)));  // fails only past SEM_VALUE_MAX
}

std::unique_ptr<JobPlaces> JobPlaces::adopt(int fd) {
    struct stat file {};
    if (::fstat(fd, &file) != 0 || file.st_size != static_cast<off_t>(sizeof(sem_t))) return nullptr;
    void* memory = ::mmap(nullptr, sizeof(sem_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) return nullptr;
    std::unique_ptr<JobPlaces> places(new JobPlaces());
    places->m_free = static_cast<sem_t*>(memory);
    places->m_fd = fd;
    return places;
}

JobPlaces::~JobPlaces() {
    if (m_owner) ::sem_destroy(m_free);
    ::munmap(m_free, sizeof(sem_t));
    ::close(m_fd);
}

void JobPlaces::take() const {
    while (::sem_wait(m_free) != 0 && errno == EINTR) {
    }
}

void JobPlaces::giveBack() const {
    ::sem_post(m_free);
}

int JobPlaces::freeNow() const {
    int value = 0;
    ::sem_getvalue(m_free, &value);
    return value;
}

ChildPool::ChildPool(int parallel, std::string settingsDir, std::string scratchDir, const JobPlaces* places)
    : m_parallel(std::max(1, parallel)),
      m_places(places),
      m_settingsDir(std::move(settingsDir)),
      m_scratchDir(std::move(scratchDir)) {}

namespace {

// Moves this process's settings store to a folder of its own holding a copy of the settings file
// in `from`.
fs::path useOwnSettings(const std::string& from, const std::string& scratchDir, const char* kind) {
    const fs::path own = fs::path(scratchDir) / (kind + std::to_string(::getpid()));
    std::error_code ignored;
    fs::create_directories(own, ignored);
    const fs::path settings = fs::path(from) / engine::SettingsStore::kFileName;
    if (fs::exists(settings, ignored))
        fs::copy_file(settings, own / engine::SettingsStore::kFileName, ignored);
    engine::SettingsStore::getInstance()->setDirectory(own.string());
    return own;
}

}  // namespace

std::string ChildPool::runHere(std::size_t index, const Job& job) const {
    // A worker that played on copies its own settings, any other snapshot the caller's.
    const fs::path own =
        useOwnSettings(m_ownSettingsDir.empty() ? m_settingsDir : m_ownSettingsDir, m_scratchDir, "child-");
    std::string result = job(index);
    std::error_code ignored;
    fs::remove_all(own, ignored);
    return result;
}

// In a worker: the job in a child forked from it, so the worker stays the caller's snapshot.
std::optional<std::string> ChildPool::runInChild(std::size_t index, int toCaller, const Job& job) const {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::close(toCaller);
        const std::string result = runHere(index, job);
        // No destructors, no exit handlers: the caller still owns everything the child inherited.
        ::_exit(writeAll(fds[1], result.data(), result.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return std::nullopt;
    }
    std::string bytes;
    while (readSome(fds[0], bytes)) {
    }
    ::close(fds[0]);
    if (!reapedCleanly(pid)) return std::nullopt;
    return bytes;
}

void ChildPool::runWorker(std::atomic<std::size_t>& next, std::size_t count, int toCaller, const Job& job,
                          const Needed& needed, const Advance& advance) {
    // A worker that plays on writes its settings to a folder of its own; its jobs copy that.
    std::optional<fs::path> own;
    if (advance) {
        own = useOwnSettings(m_settingsDir, m_scratchDir, "worker-");
        m_ownSettingsDir = own->string();  // in this worker's copy of the pool only
    }
    for (;;) {
        const std::size_t index = next.fetch_add(1);
        if (index >= count) break;
        if (needed && !needed(index)) continue;
        if (advance) advance(index);
        if (m_places) {
            // Always in a child: a job that dies must not keep its place.
            m_places->take();
            if (needed && !needed(index)) {  // settled while it waited
                m_places->giveBack();
                continue;
            }
            std::optional<std::string> answer = runInChild(index, toCaller, job);
            m_places->giveBack();
            if (!sendAnswer(toCaller, index, answer)) break;
            continue;
        }
        if (next.load() >= count) {
            // Nobody takes another job: this worker's own snapshot is free for this one.
            sendAnswer(toCaller, index, runHere(index, job));
            break;
        }
        if (!sendAnswer(toCaller, index, runInChild(index, toCaller, job))) break;
    }
    if (own) {
        std::error_code ignored;
        fs::remove_all(*own, ignored);
    }
    ::_exit(0);
}

std::vector<std::optional<std::string>> ChildPool::runForBytes(std::size_t count, const Job& job,
                                                               const Needed& needed, const Advance& advance) {
    std::vector<std::optional<std::string>> results(count);
    if (count == 0) return results;
    void* shared = mapShared(sizeof(std::atomic<std::size_t>));
    if (!shared) return results;
    auto* next = new (shared) std::atomic<std::size_t>(0);

    std::vector<Worker> workers;
    std::fflush(nullptr);  // nothing buffered may be written twice
    std::size_t wanted = std::min(count, static_cast<std::size_t>(m_parallel));
    // With places shared by other pools: no more workers than places free now. Every worker plays
    // the line on to its jobs and is one more fork, and while the places are taken one worker
    // keeps this pool's turn as well as fifteen would; a pool left alone gets every place.
    if (m_places) wanted = std::min(wanted, static_cast<std::size_t>(std::max(1, m_places->freeNow())));
    for (std::size_t w = 0; w < wanted; ++w) {
        int fds[2];
        if (::pipe(fds) != 0) break;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            for (const Worker& other : workers) ::close(other.readFd);
            runWorker(*next, count, fds[1], job, needed, advance);
        }
        ::close(fds[1]);
        if (pid < 0) {
            ::close(fds[0]);
            break;
        }
        workers.push_back({pid, fds[0], {}});
    }
    // Answers may be larger than a pipe holds: read them as they come, reap a worker at its end.
    while (!workers.empty()) {
        std::vector<pollfd> watched;
        watched.reserve(workers.size());
        for (const Worker& worker : workers) watched.push_back({worker.readFd, POLLIN, 0});
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (std::size_t i = workers.size(); i-- > 0;) {
            if (watched[i].revents == 0) continue;
            Worker& worker = workers[i];
            const bool open = readSome(worker.readFd, worker.bytes);
            takeAnswers(worker, results);
            if (open) continue;
            ::close(worker.readFd);
            reapedCleanly(worker.pid);  // a worker that died loses only the job it was running
            workers.erase(workers.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    for (const Worker& worker : workers) {  // only after a failed poll
        ::close(worker.readFd);
        reapedCleanly(worker.pid);
    }
    next->~atomic();
    ::munmap(shared, sizeof(std::atomic<std::size_t>));
    return results;
}

ChildPool ChildPool::resized(int parallel, const JobPlaces* places) const {
    return ChildPool(parallel, engine::SettingsStore::getInstance()->getDirectory(), m_scratchDir, places);
}

std::vector<std::optional<std::string>> ChildPool::runAlong(std::size_t count,
                                                            const std::function<void(std::size_t)>& advance,
                                                            const Job& job) {
    struct Running {
        std::size_t index;
        Worker process;
    };
    std::vector<std::optional<std::string>> results(count);
    std::vector<Running> running;
    std::size_t next = 0;
    while (next < count || !running.empty()) {
        while (next < count && static_cast<int>(running.size()) < m_parallel) {
            advance(next);
            int fds[2];
            std::fflush(nullptr);  // nothing buffered may be written twice
            if (::pipe(fds) != 0) {
                ++next;
                continue;
            }
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(fds[0]);
                for (const Running& other : running) ::close(other.process.readFd);
                const std::string result = runHere(next, job);
                ::_exit(writeAll(fds[1], result.data(), result.size()) ? 0 : 1);
            }
            ::close(fds[1]);
            if (pid < 0) {
                ::close(fds[0]);
                ++next;
                continue;
            }
            running.push_back({next++, {pid, fds[0], {}}});
        }
        std::vector<pollfd> watched;
        watched.reserve(running.size());
        for (const Running& r : running) watched.push_back({r.process.readFd, POLLIN, 0});
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (std::size_t i = running.size(); i-- > 0;) {
            if (watched[i].revents == 0 || readSome(running[i].process.readFd, running[i].process.bytes))
                continue;
            Running& done = running[i];
            ::close(done.process.readFd);
            if (reapedCleanly(done.process.pid)) results[done.index] = std::move(done.process.bytes);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    for (const Running& r : running) {  // only after a failed poll
        ::close(r.process.readFd);
        reapedCleanly(r.process.pid);
    }
    return results;
}

std::vector<JobResult> ChildPool::run(std::size_t count, const std::function<JobResult(std::size_t)>& job,
                                      const Needed& needed, const Advance& advance) {
    const auto answers = runForBytes(
        count,
        [&](std::size_t i) {
            const JobResult result = job(i);
            return std::string(reinterpret_cast<const char*>(&result), sizeof result);
        },
        needed, advance);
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
