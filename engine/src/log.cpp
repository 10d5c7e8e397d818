/*
 * Formats printf-style messages and passes them to an installed sink, or to standard error when
 * there is none. The level functions drop what is below the minimum level, format the rest and
 * hand it to logMessage, which puts it on one line and delivers it. Failed assertions end here
 * too, and either abort the process or are logged as errors. The sink, minimum level and fatal
 * flag are shared by the whole process.
 */
#include "engine/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace engine {
namespace {

// Built on first use, so a message logged while other globals are still being constructed finds a
// valid, empty sink.
LogSink& currentSink() {
    static LogSink sink;
    return sink;
}

void writeToStandardError(LogLevel level, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", logLevelName(level), message.c_str());
}

__attribute__((format(printf, 1, 0))) std::string formatMessage(const char* format, va_list arguments) {
    va_list copy;
    // Measuring uses up an argument list, so it works on a copy and leaves the original for the
    // second pass.
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A negative length means the formatting failed; the raw format text is still worth logging.
    if (length < 0) return format;
    // One more than the length for the closing zero: "hello" needs 6 bytes, and the string
    // returned takes 5 of them.
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

}  // namespace

const char* logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "debug";
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "log";
}

void setLogSink(LogSink sink) {
    currentSink() = std::move(sink);
}

namespace {
LogLevel g_minimumLevel = LogLevel::Debug;
}  // namespace

void setMinimumLogLevel(LogLevel level) {
    g_minimumLevel = level;
}

void logMessage(LogLevel level, const std::string& message) {
    // Checked here as well because callers can come straight to this function. The comparison
    // relies on LogLevel listing its values in rising order of severity.
    if (level < g_minimumLevel) return;
    // A message with line breaks would read as several entries; keep it on one line.
    std::string line = message;
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    const LogSink& sink = currentSink();
    if (sink) {
        sink(level, line);
    } else {
        writeToStandardError(level, line);
    }
}

// A line below the minimum level is dropped before it is even formatted.
#define ENGINE_LOG_AT(level)                                      \
    if ((level) < g_minimumLevel) return;                         \
    va_list arguments;                                            \
    va_start(arguments, format);                                  \
    const std::string message = formatMessage(format, arguments); \
    va_end(arguments);                                            \
    logMessage(level, message)

// The macro's return leaves this function itself, before va_start, and its body refers to the
// parameter by the name format, so each function using it must keep that name.
void log(const char* format, ...) {
    ENGINE_LOG_AT(LogLevel::Debug);
}
void logInfo(const char* format, ...) {
    ENGINE_LOG_AT(LogLevel::Info);
}
void logWarning(const char* format, ...) {
    ENGINE_LOG_AT(LogLevel::Warning);
}
void logError(const char* format, ...) {
    ENGINE_LOG_AT(LogLevel::Error);
}

#undef ENGINE_LOG_AT

namespace {
#ifdef WOBBITY_FATAL_ASSERTS
bool g_assertionsFatal = true;
#else
bool g_assertionsFatal = false;
#endif
}  // namespace

void setAssertionsFatal(bool fatal) {
    g_assertionsFatal = fatal;
}

bool areAssertionsFatal() {
    return g_assertionsFatal;
}

// Returns when assertions are not fatal, so code after an assertion still has to handle the bad
// value itself, as Node::addChild does with a null child.
void assertionFailed(const char* condition, const char* file, int line, const char* message) {
    if (g_assertionsFatal) {
        // Straight to standard error: a log sink may be a test's capture that nobody reads.
        std::fprintf(stderr, "assertion failed: %s (%s:%d): %s\n", condition, file, line, message);
        // abort need not flush open streams, so the message is pushed out first.
        std::fflush(stderr);
        std::abort();
    }
    logError("assertion failed: %s (%s:%d): %s", condition, file, line, message);
}

}  // namespace engine
