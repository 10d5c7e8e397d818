/*
 * Formats log lines and hands them to one place: the installed capture if there is one, otherwise
 * the system log or standard error. The printf-style calls build the finished text first and pass
 * it to androidLogWrite, where the destination is chosen. The capture is shared by all callers and
 * has no lock, so it must not be replaced while another thread is logging.
 */
#include "engine/android_log.h"

#include <cstdarg>
#include <cstdio>
#include <utility>
#include <vector>

#ifdef __ANDROID__
#include <android/log.h>
#endif

namespace engine {
namespace {

// Being a function-local static, the capture is constructed on first use, so logging works even
// during static initialisation elsewhere.
AndroidLogCapture& currentCapture() {
    static AndroidLogCapture capture;
    return capture;
}

#ifdef __ANDROID__
int systemPriority(AndroidLogPriority priority) {
    switch (priority) {
        case AndroidLogPriority::Verbose:
            return ANDROID_LOG_VERBOSE;
        case AndroidLogPriority::Debug:
            return ANDROID_LOG_DEBUG;
        case AndroidLogPriority::Info:
            return ANDROID_LOG_INFO;
        case AndroidLogPriority::Warn:
            return ANDROID_LOG_WARN;
        case AndroidLogPriority::Error:
            return ANDROID_LOG_ERROR;
    }
    // Reached only by a value outside the enumerators, which is logged as Info.
    return ANDROID_LOG_INFO;
}
#endif

void writeToSystem(AndroidLogPriority priority, const char* tag, const std::string& message) {
#ifdef __ANDROID__
    __android_log_write(systemPriority(priority), tag, message.c_str());
#else
    std::fprintf(stderr, "%c/%s: %s\n", androidLogLetter(priority), tag, message.c_str());
#endif
}

// Formats in two passes: the first only measures, the second writes. Measuring uses up a va_list,
// hence the copy. For "n=%d" with 42 the length is 4, the buffer holds 5 with the terminator, and
// the string takes 4. If measuring fails, the raw format text is returned, so the line is not
// lost.
__attribute__((format(printf, 1, 0))) std::string formatLine(const char* format, va_list arguments) {
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0) return format;
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

}  // namespace

void setAndroidLogCapture(AndroidLogCapture capture) {
    currentCapture() = std::move(capture);
}

char androidLogLetter(AndroidLogPriority priority) {
    switch (priority) {
        case AndroidLogPriority::Verbose:
            return 'V';
        case AndroidLogPriority::Debug:
            return 'D';
        case AndroidLogPriority::Info:
            return 'I';
        case AndroidLogPriority::Warn:
            return 'W';
        case AndroidLogPriority::Error:
            return 'E';
    }
    return 'I';
}

void androidLogWrite(AndroidLogPriority priority, const char* tag, const std::string& message) {
    // Held by reference, so a capture must not install another from inside its own call.
    const AndroidLogCapture& capture = currentCapture();
    if (capture) {
        capture(priority, tag, message);
    } else {
        writeToSystem(priority, tag, message);
    }
}

void androidLogV(AndroidLogPriority priority, const char* tag, const char* format, va_list arguments) {
    androidLogWrite(priority, tag, formatLine(format, arguments));
}

void androidLog(AndroidLogPriority priority, const char* tag, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    androidLogV(priority, tag, format, arguments);
    va_end(arguments);
}

}  // namespace engine
