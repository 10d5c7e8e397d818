// The Android log, and a stand-in for it on the desktop.
//
// Lines carry a priority and a tag as on Android. On a phone they go to the
// system log; elsewhere to standard error as "I/JNI: message". Tests install
// a capture to read the lines back instead. For the bridge and the entry hook
// only: the rest of the engine and the game log through engine/log.h.
#pragma once

#include <cstdarg>
#include <functional>
#include <string>

namespace engine {

enum class AndroidLogPriority { Verbose, Debug, Info, Warn, Error };

// Receives every line in place of the system log or standard error.
using AndroidLogCapture =
    std::function<void(AndroidLogPriority priority, const std::string& tag, const std::string& message)>;

// Installs the capture; an empty function restores the normal output.
void setAndroidLogCapture(AndroidLogCapture capture);

// The one-letter name of a priority, as logcat prints it ('V', 'D', 'I', 'W', 'E').
char androidLogLetter(AndroidLogPriority priority);

void androidLogWrite(AndroidLogPriority priority, const char* tag, const std::string& message);
void androidLog(AndroidLogPriority priority, const char* tag, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void androidLogV(AndroidLogPriority priority, const char* tag, const char* format, va_list arguments)
    __attribute__((format(printf, 3, 0)));

}  // namespace engine
