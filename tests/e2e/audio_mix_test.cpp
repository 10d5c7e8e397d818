// The mix as a player hears it: a level played in real time by the wobbity
// program with SDL's disk audio driver, which writes the mixed sound to a file
// (44.1 kHz, 16-bit stereo), every effect over the game tune.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

// Sets a variable of the environment (which the program inherits) while alive.
class WithVariable {
  public:
    WithVariable(const char* name, const std::string& value) : m_name(name) {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        if (m_had) m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~WithVariable() {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }
    WithVariable(const WithVariable&) = delete;
    WithVariable& operator=(const WithVariable&) = delete;

  private:
    const char* m_name;
    bool m_had = false;
    std::string m_old;
};

std::vector<std::int16_t> readSamples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto low = static_cast<std::uint8_t>(bytes[2 * i]);
        const auto high = static_cast<std::uint8_t>(bytes[2 * i + 1]);
        samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
    }
    return samples;
}

// Level 3 has points, bonus stars and extra-points bars to pick up; its solution taps and lands all along.
TEST(AudioMix, ALevelsEffectsOverTheGameTuneNeverClip) {
    e2e::TempFolder folder;
    const std::string raw = folder.file("mix.raw");
    const WithVariable driver("SDL_AUDIODRIVER", "disk");
    const WithVariable file("SDL_DISKAUDIOFILE", raw);
    // A window stays open after its script: this one closes once the level is done.
    const std::string solution = folder.write(
        "play.script", e2e::readFile(std::string(WOBBITY_LEVELS_DIR) + "/LevelData3.solution") + "\nquit\n");
    const e2e::RunResult run = e2e::runWobbity({"--level", "3", "--settings-dir", folder.path().string(),
                                                "--script", solution, "--trace", folder.file("run.jsonl")},
                                               folder);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string trace = e2e::readFile(folder.file("run.jsonl"));
    ASSERT_NE(trace.find("sfx_points.mp3"), std::string::npos) << "the run picked up no points";

    const std::vector<std::int16_t> samples = readSamples(raw);
    constexpr double kSamplesPerSecond = 44100.0 * 2.0;
    ASSERT_GT(samples.size() / kSamplesPerSecond, 20.0) << "the level was heard for less than 20 s";
    std::size_t clipped = 0;
    double energy = 0.0;
    for (const std::int16_t s : samples) {
        clipped += s >= 32767 || s <= -32767 ? 1u : 0u;
        energy += static_cast<double>(s) * s;
    }
    EXPECT_EQ(clipped, 0u) << "of " << samples.size() << " samples";
    // The tune was playing all along: not a silent file.
    EXPECT_GT(energy / static_cast<double>(samples.size()), 300.0 * 300.0);
}

}  // namespace
