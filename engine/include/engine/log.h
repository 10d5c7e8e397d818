// The engine's log: one line per message, on standard error by default.
//
// For diagnostics only: nothing in the game depends on what is logged. Tests
// and tools can install a sink to read the lines back. Not a trace of game
// events (see trace.h for that).
#pragma once

#include <functional>
#include <string>

namespace engine {

enum class LogLevel { Debug, Info, Warning, Error };

// Receives every line the engine logs (without a trailing newline).
using LogSink = std::function<void(LogLevel, const std::string&)>;

// Replaces the sink; an empty function restores the standard-error sink.
void setLogSink(LogSink sink);

void logMessage(LogLevel level, const std::string& message);

// Lines below this level are dropped (the desktop program hides debug lines
// unless asked for them). Debug by default.
void setMinimumLogLevel(LogLevel level);

// The prefix of a level on the standard-error sink ("debug", "info", "warning", "error").
const char* logLevelName(LogLevel level);

// printf-style lines at each level; log() is a debug line.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// What a failed ENGINE_ASSERT calls: aborts when assertions are fatal, logs otherwise.
void assertionFailed(const char* condition, const char* file, int line, const char* message);
// Fatal by default in the test build, not in the release build. A test of what
// the release build does after a failed assertion switches them off around it.
void setAssertionsFatal(bool fatal);
bool areAssertionsFatal();

}  // namespace engine

// Checks an invariant of the code (never outside input: bad input is logged
// and handled). A failed check is an error line with the condition, file and
// line; the test build (WOBBITY_FATAL_ASSERTS) writes it to standard error and
// aborts, so a test cannot pass over a broken invariant, while the release
// build logs it and carries on.
#define ENGINE_ASSERT(cond, msg)                                                  \
    do {                                                                          \
        if (!(cond)) ::engine::assertionFailed(#cond, __FILE__, __LINE__, (msg)); \
    } while (false)
