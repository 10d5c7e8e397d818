/*
 * Runs a test body in a forked child and measures it from the parent. The child sends its lines
 * through a pipe, followed by one tagged line with its memory growth; the parent reads to end of
 * file, reaps the child for status and CPU time, then separates the tagged figure from the
 * reported lines. Memory figures come from /proc/self/status, so they describe whichever process
 * asks.
 */
#include "reliability_support.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace reliability {
namespace {

constexpr const char* kGrowthTag = "memory-growth-kib ";

// Pass the name with its colon: for "VmRSS:    2048 kB" atol skips the blanks, stops at the unit
// and gives 2048. A field that is not found gives -1.
long statusField(const std::string& name) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(name, 0) == 0) return std::atol(line.c_str() + name.size());
    }
    return -1;
}

// Carries on after a partial write or a signal; any other failure ends the process with status 3,
// which the parent sees as an unclean exit.
void writeAll(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ::_exit(3);
        done += static_cast<std::size_t>(n);
    }
}

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

}  // namespace

bool isSoak() {
    const char* soak = std::getenv("WOBBITY_SOAK");
    return soak != nullptr && std::strcmp(soak, "1") == 0;
}

int scaled(int shortCount, int fullCount) {
    return isSoak() ? fullCount : shortCount;
}

long residentKiB() {
    return statusField("VmRSS:");
}

long peakResidentKiB() {
    // If VmHWM is missing, its -1 loses to the current size.
    return std::max(statusField("VmHWM:"), residentKiB());
}

bool ChildRun::has(const std::string& part) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

ChildRun runInChild(const std::function<void(const Reporter&)>& body) {
    int fds[2];
    ChildRun run;
    if (::pipe(fds) != 0) return run;
    // What is still buffered would be written twice, by the child as well.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // A fresh process's peak starts at its size now, not at the parent's peak.
        const long start = residentKiB();
        body([&](const std::string& line) { writeAll(fds[1], line + "\n"); });
        // Sent last, so a body that dies early leaves memoryGrowthMiB at 0.
        writeAll(fds[1], kGrowthTag + std::to_string(peakResidentKiB() - start) + "\n");
        ::_exit(0);
    }
    ::close(fds[1]);
    // Drain the pipe before waiting: a child blocked on a full pipe would never exit. End of file
    // comes only once every write end is closed, the parent's own included.
    std::istringstream text(readAll(fds[0]));
    ::close(fds[0]);
    rusage usage{};
    ::wait4(pid, &run.status, 0, &usage);
    run.exitedCleanly = WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0;
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    for (std::string line; std::getline(text, line);) {
        // A growth of 2048 KiB becomes 2.0 MiB and stays out of the lines.
        if (line.rfind(kGrowthTag, 0) == 0) {
            run.memoryGrowthMiB =
                static_cast<double>(std::atol(line.c_str() + std::strlen(kGrowthTag))) / 1024.0;
        } else {
            run.lines.push_back(line);
        }
    }
    return run;
}

}  // namespace reliability
