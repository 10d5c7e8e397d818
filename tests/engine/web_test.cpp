// Opening a web address: which addresses pass, and that an accepted one reaches
// the opener as one untouched argument. No browser runs here: a stand-in
// xdg-open on PATH reports what it was given through a pipe.
#include "engine/web.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "leaf_test_support.h"

namespace {

using leaf_test::LogCapture;
using leaf_test::TempFolder;
using leaf_test::writeBytes;

TEST(WebAddressTest, OnlyPlainHttpAndHttpsAddressesAreAccepted) {
    const std::vector<std::string> accepted = {
        "http://example.com",
        "https://example.com/",
        "HTTPS://Example.com/path?q=1&r=2#top",
        "https://example.com/a'b\"c$(id);`x`|y",
        "http://127.0.0.1:8080/x",
    };
    const std::vector<std::string> refused = {
        "",
        "http://",
        "https://",
        "https:///etc/passwd",
        "javascript:alert(1)",
        "file:///etc/passwd",
        "ftp://example.com",
        "-x",
        "--help https://example.com",
        " https://example.com",
        "https://example.com/a b",
        "https://example.com/\n",
        "https://example.com/\r",
        "https://example.com/\t",
        "https://example.com/\x7f",
        std::string("https://example.com/\0x", 22),
        "httpsx://example.com",
        "https:example.com",
        "https://" + std::string(engine::kMaxWebAddressBytes, 'a'),
    };
    for (const std::string& url : accepted) EXPECT_TRUE(engine::isAcceptableWebAddress(url)) << url;
    for (const std::string& url : refused) EXPECT_FALSE(engine::isAcceptableWebAddress(url)) << url;
}

// Puts a stand-in xdg-open first on PATH; it writes its argument count and
// first argument to a pipe whose write end it inherits.
class WebOpenerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        m_savedPath = path == nullptr ? "" : path;
        ASSERT_EQ(::pipe(m_pipe), 0);
        writeBytes(m_bin / "xdg-open",
                   "#!/bin/sh\nprintf '%s\\n%s' \"$#\" \"$1\" >&\"$WOBBITY_TEST_OPENER_FD\"\n");
        ASSERT_EQ(::chmod((m_bin / "xdg-open").c_str(), 0700), 0);
        ::setenv("WOBBITY_TEST_OPENER_FD", std::to_string(m_pipe[1]).c_str(), 1);
        usePath(m_bin.path() + ":" + m_savedPath);
    }
    void TearDown() override {
        usePath(m_savedPath);
        ::unsetenv("WOBBITY_TEST_OPENER_FD");
        closeWriteEnd();
        ::close(m_pipe[0]);
    }

    static void usePath(const std::string& path) { ::setenv("PATH", path.c_str(), 1); }

    void closeWriteEnd() {
        if (m_pipe[1] >= 0) ::close(m_pipe[1]);
        m_pipe[1] = -1;
    }

    // Everything the stand-in wrote, once every copy of the write end is closed.
    std::string openerReport() {
        closeWriteEnd();
        std::string report;
        char buffer[256];
        for (;;) {
            const ssize_t count = ::read(m_pipe[0], buffer, sizeof buffer);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) return report;
            report.append(buffer, static_cast<std::size_t>(count));
        }
    }

    TempFolder m_bin;
    std::string m_savedPath;
    int m_pipe[2] = {-1, -1};
};

TEST_F(WebOpenerTest, TheAddressReachesTheOpenerAsOneArgumentAndNoChildIsLeft) {
    const std::string url = "https://example.com/a'b\"c$(touch${IFS}oops);`id`|x&y=1";
    LogCapture logs;
    EXPECT_TRUE(engine::openUrlInSystemBrowser(url));
    // Nothing of ours is left to reap: the opener was handed to init.
    int status = 0;
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_EQ(openerReport(), "1\n" + url);
    EXPECT_TRUE(logs.problems().empty());
}

TEST_F(WebOpenerTest, ARefusedAddressStartsNothing) {
    LogCapture logs;
    for (const char* url : {"javascript:alert(1)", "-x", "file:///etc/passwd", "https://a b"}) {
        EXPECT_FALSE(engine::openUrlInSystemBrowser(url)) << url;
    }
    EXPECT_EQ(openerReport(), "");
    EXPECT_EQ(logs.problems().size(), 4u);
}

TEST_F(WebOpenerTest, AMissingOpenerIsReportedNotFatal) {
    TempFolder empty;
    usePath(empty.path());
    LogCapture logs;
    EXPECT_FALSE(engine::openUrlInSystemBrowser("https://example.com"));
    ASSERT_EQ(logs.problems().size(), 1u);
    EXPECT_NE(logs.problems()[0].find("xdg-open"), std::string::npos) << logs.problems()[0];
}

}  // namespace
