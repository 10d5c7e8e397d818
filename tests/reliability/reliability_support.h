// Helpers of the reliability tests: the long and short form of a run, memory
// figures of a process, and work done in a child process whose CPU time and
// memory are measured (so a fault or a blow-up cannot take the test with it).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace reliability {

// True under scripts/soak (WOBBITY_SOAK=1): the full-length runs.
bool isSoak();
// The full count under scripts/soak, the short one otherwise.
int scaled(int shortCount, int fullCount);

// Resident memory of this process and its peak so far, in KiB.
long residentKiB();
long peakResidentKiB();

// What a child process did.
struct ChildRun {
    bool exitedCleanly = false;      // exit status 0, no signal
    int status = 0;                  // as waitpid gives it
    double cpuSeconds = 0.0;         // user and system time of the child
    double memoryGrowthMiB = 0.0;    // its peak resident size over its size at the start
    std::vector<std::string> lines;  // what it reported, a line each

    bool has(const std::string& part) const;
};

using Reporter = std::function<void(const std::string& line)>;
// Runs `body` in a forked child, which reports lines through the reporter and
// then exits at once (no exit handlers, no test framework).
ChildRun runInChild(const std::function<void(const Reporter&)>& body);

}  // namespace reliability
