// One JVM for the whole test program, with the Java test host loaded and the
// game library brought in through TestHost.loadBridge (System.load), and the
// Android and engine log lines captured for the tests to read.
#pragma once

#include <jni.h>

#include <string>
#include <vector>

namespace jnitest {

constexpr const char* kTestHost = "org/wobbity/jnitest/TestHost";
constexpr const char* kHostWithoutBanner = "org/wobbity/jnitest/HostWithoutBanner";
constexpr const char* kMissingHost = "org/wobbity/jnitest/NoSuchHost";

JavaVM* javaVM();
// The test thread's own environment (the thread that created the VM).
JNIEnv* testEnv();

// Sends the Android and engine log lines to the two lists below (done before
// the library loads).
void installLogCaptures();
// Android log lines as "I/JNI: message"; engine log lines as "debug: message".
std::vector<std::string>& androidLines();
std::vector<std::string>& engineLines();
// Android log lines written while the library was loading.
const std::vector<std::string>& loadLines();
void clearLines();

// TestHost's static helpers. Each fails the running test if Java throws.
std::string takeJavaCalls();
void setHostConnected(bool answer);
void setHostThrowingMethod(const char* name);
// Calls one of TestHost's native answer methods the way the host would.
void callHostNative(const char* name);
// Calls the named answers (comma-separated), in order, from a Java thread of
// the host's own, and returns when that thread has ended.
void callHostNativesFromJavaThread(const char* names);
// Starts a Java thread that sends one answer count times; the second call
// waits for it to end.
void startAnsweringFromJavaThread(const char* name, int count);
void finishAnsweringFromJavaThread();

// Reports and clears a pending Java exception; true if there was one.
bool takePendingException();

}  // namespace jnitest
