// The desktop stand-in for the Android log: "P/TAG: message" on standard error
// unless a capture is installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "JvmHost.h"
#include "engine/android_log.h"

namespace {

// Runs the body with standard error sent to a file, and returns what it wrote.
template <typename Body>
std::string standardErrorOf(Body body) {
    char pattern[] = "/tmp/wobbity-stderr-XXXXXX";
    const int file = mkstemp(pattern);
    EXPECT_GE(file, 0);
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(file, STDERR_FILENO);
    body();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(file);
    std::ifstream in(pattern);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove(pattern);
    return text.str();
}

TEST(AndroidLogTest, WritesPriorityTagAndMessageToStandardErrorWithoutACapture) {
    using engine::AndroidLogPriority;
    engine::setAndroidLogCapture({});
    const std::string written = standardErrorOf([] {
        engine::androidLog(AndroidLogPriority::Verbose, "main", "v %d", 1);
        engine::androidLog(AndroidLogPriority::Debug, "main", "d");
        engine::androidLog(AndroidLogPriority::Info, "JNI", "in end method of JniInterface.h");
        engine::androidLog(AndroidLogPriority::Warn, "JNI", "w");
        engine::androidLog(AndroidLogPriority::Error, "JniUtils", "e %s", "x");
    });
    EXPECT_EQ(written,
              "V/main: v 1\nD/main: d\nI/JNI: in end method of JniInterface.h\nW/JNI: w\nE/JniUtils: e x\n");

    // With a capture back in place nothing reaches standard error.
    jnitest::installLogCaptures();
    jnitest::clearLines();
    EXPECT_EQ(standardErrorOf([] { engine::androidLog(AndroidLogPriority::Info, "JNI", "captured"); }), "");
    EXPECT_EQ(jnitest::androidLines(), std::vector<std::string>{"I/JNI: captured"});
}

}  // namespace
