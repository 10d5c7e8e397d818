// Helpers shared by the tests of the engine's file-facing modules: a log
// capture and a temporary folder that cleans up after itself.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/log.h"
#include "engine/settings.h"

namespace leaf_test {

// The settings writer of the kill tests, run in a child: writes `count`
// increasing values and acknowledges each on ackFd once its write returned.
[[noreturn]] inline void countUpSettings(const std::string& folder, std::int32_t first, std::int32_t count,
                                         int ackFd) {
    engine::SettingsStore store(folder);
    for (std::int32_t value = first; value < first + count; ++value) {
        store.setIntegerForKey("counter", value);
        if (::write(ackFd, &value, sizeof value) != static_cast<ssize_t>(sizeof value)) ::_exit(2);
    }
    ::_exit(0);
}

// Reads one acknowledgement, or nothing at the end of the pipe.
inline std::optional<std::int32_t> readAck(int fd) {
    std::int32_t value = 0;
    ssize_t got = 0;
    do {
        got = ::read(fd, &value, sizeof value);
    } while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(sizeof value)) return std::nullopt;
    return value;
}

// Collects every log line while alive; the standard-error sink comes back after.
class LogCapture {
  public:
    LogCapture() {
        engine::setLogSink(
            [this](engine::LogLevel level, const std::string& line) { m_lines.emplace_back(level, line); });
    }
    ~LogCapture() { engine::setLogSink({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::size_t count(engine::LogLevel level) const {
        std::size_t n = 0;
        for (const auto& entry : m_lines) n += entry.first == level ? 1 : 0;
        return n;
    }
    // Lines at warning level or above.
    std::vector<std::string> problems() const {
        std::vector<std::string> lines;
        for (const auto& [level, line] : m_lines) {
            if (level == engine::LogLevel::Warning || level == engine::LogLevel::Error) lines.push_back(line);
        }
        return lines;
    }
    void clear() { m_lines.clear(); }

  private:
    std::vector<std::pair<engine::LogLevel, std::string>> m_lines;
};

// While alive, a failed ENGINE_ASSERT logs and carries on, as in the release build.
class NonFatalAssertions {
  public:
    NonFatalAssertions() : m_wasFatal(engine::areAssertionsFatal()) { engine::setAssertionsFatal(false); }
    ~NonFatalAssertions() { engine::setAssertionsFatal(m_wasFatal); }
    NonFatalAssertions(const NonFatalAssertions&) = delete;
    NonFatalAssertions& operator=(const NonFatalAssertions&) = delete;

  private:
    bool m_wasFatal;
};

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "wobbity-test-XXXXXX").string();
        const char* made = ::mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

  private:
    std::string m_path;
};

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

// The whole file, "" when it cannot be read.
inline std::string readBytes(const std::string& path) {
    std::string bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    char buffer[4096];
    for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.append(buffer, count);
    std::fclose(file);
    return bytes;
}

inline std::string testDataPath(const std::string& name) {
    return std::string(WOBBITY_TEST_DATA_DIR) + "/" + name;
}

}  // namespace leaf_test
