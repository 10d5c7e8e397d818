// The program without a sound device: one line of its own, none of alsa-lib's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

// An environment variable set for the programs a test starts, and put back after.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (m_old.empty()) {
            unsetenv(m_name);
        } else {
            setenv(m_name, m_old.c_str(), 1);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* m_name;
    std::string m_old;
};

TEST(SoundDevice, AnAlsaDeviceThatCannotOpenIsReportedInOneLineWithoutAlsaLibsOwn) {
    // An empty ALSA configuration has no "default" device, on any machine: opening fails the way it does
    // on a machine without a sound card, after alsa-lib has had its say.
    ScopedEnv driver("SDL_AUDIODRIVER", "alsa");
    ScopedEnv config("ALSA_CONFIG_PATH", "/dev/null");
    e2e::TempFolder folder;
    const e2e::RunResult run =
        e2e::runWobbity({"--headless", "--frames", "3", "--settings-dir", folder.file("settings")}, folder);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = run.errLines();
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_EQ(lines[0].rfind("warning: sound: cannot open the mixer (ALSA", 0), 0u) << lines[0];
    EXPECT_EQ(run.err.find("ALSA lib"), std::string::npos) << run.err;
}

}  // namespace
