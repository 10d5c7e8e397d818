// libFuzzer target: any bytes as a level file, loaded and played (level_run.h).
// Built with clang by scripts/fuzz; a world not empty after the unload is a fault.
#include <cstdlib>

#include "engine/log.h"
#include "level_run.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Thousands of runs a minute: only errors are worth a line.
    engine::setMinimumLogLevel(engine::LogLevel::Error);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const levelrun::Outcome outcome = levelrun::playLevelBytes(data, size);
    if (outcome.loaded && outcome.bodiesAfterUnload != 0) std::abort();
    return 0;
}
