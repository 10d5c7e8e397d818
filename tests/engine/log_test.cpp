// The engine log: its standard-error lines, its sink, and an assertion that
// aborts the test build and reports and carries on in the release build.
#include "engine/log.h"

#include <gtest/gtest.h>

#include <string>

#include "leaf_test_support.h"

namespace {

using engine::LogLevel;
using leaf_test::LogCapture;

// Checks what the log functions write and what a failed assertion does in each of its two modes.
// The default sink is tested by capturing standard error, the other tests put a LogCapture in its
// place. Sink and assertion mode are settings of the whole process, so the helper objects that
// change them restore them when they go out of scope.
TEST(LogTest, TheDefaultSinkWritesOneLinePerMessageWithItsLevel) {
    // An empty function selects the default sink, so this test does not depend on what was
    // installed before.
    engine::setLogSink({});
    testing::internal::CaptureStderr();
    engine::log("frame %d", 3);
    engine::logInfo("level %s", "one");
    engine::logWarning("missing %s", "wall.png");
    engine::logError("broken\nfile");
    // The line break inside the last message comes out as a space, which keeps one message on one
    // line.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "debug: frame 3\ninfo: level one\nwarning: missing wall.png\nerror: broken file\n");
}

TEST(LogTest, AFailedAssertionAbortsTheTestBuildWithWhereAndWhy) {
#if defined(WOBBITY_FATAL_ASSERTS) && GTEST_HAS_DEATH_TEST
    ASSERT_TRUE(engine::areAssertionsFatal());
    // This style runs the test program afresh for the child instead of only forking, which matters
    // when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    LogCapture logs;  // the line still reaches standard error
    const int reached = 0;
    // The pattern is a regular expression, hence the escaped brackets and dot; the digits stand
    // for a line number that moves with edits.
    EXPECT_DEATH(ENGINE_ASSERT(reached == 1, "the car must exist"),
                 "assertion failed: reached == 1 \\(.*log_test\\.cpp:[0-9]+\\): the car must exist");
    ENGINE_ASSERT(reached == 0, "a check that holds does nothing");
    // The failing assertion ran in the child process, so this process's capture has seen nothing.
    EXPECT_TRUE(logs.problems().empty());
#else
    GTEST_SKIP()
        << "assertions are fatal in the sanitizer test build only (the web tests are a release build)";
#endif
}

TEST(LogTest, AFailedAssertionLogsWhereAndWhyAndCarriesOnInTheReleaseBuild) {
    // Needs a name: an unnamed temporary would restore the fatal mode at the end of this
    // statement.
    const leaf_test::NonFatalAssertions releaseBehaviour;
    LogCapture logs;
    int reached = 0;
    ENGINE_ASSERT(reached == 1, "the car must exist");
    // Reached only if the failed assertion returned; it also makes the next condition true.
    ++reached;
    ENGINE_ASSERT(reached == 1, "not logged");
    EXPECT_EQ(reached, 1);
    ASSERT_EQ(logs.problems().size(), 1u);
    const std::string line = logs.problems()[0];
    EXPECT_NE(line.find("reached == 1"), std::string::npos) << line;
    EXPECT_NE(line.find("log_test.cpp"), std::string::npos) << line;
    EXPECT_NE(line.find("the car must exist"), std::string::npos) << line;
    // problems() covers warnings too, so this pins the level to error.
    EXPECT_EQ(logs.count(LogLevel::Error), 1u);
}

TEST(LogTest, LongMessagesAreNotCut) {
    LogCapture logs;
    // Far longer than a typical fixed formatting buffer, so a cut would show in the comparison.
    const std::string name(5000, 'n');
    engine::logWarning("missing %s!", name.c_str());
    ASSERT_EQ(logs.problems().size(), 1u);
    EXPECT_EQ(logs.problems()[0], "missing " + name + "!");
}

}  // namespace
