// Plays every file of the saved fuzzing corpus through the same path as the
// fuzzer (level_run.h), in a g++ sanitizer build: what once broke stays fixed.
// Each is played on until its level ends (lost or finished), within a bound.
// Usage: fuzz_corpus_replay FOLDER... ; exits 1 on the first fault it can see.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/log.h"
#include "level_run.h"

namespace {

// Every file is played until its level ends, which must be within two minutes of play.
constexpr int kMostFrames = 120 * 60;

std::vector<std::filesystem::path> corpusFiles(int argc, char** argv) {
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
            if (entry.is_regular_file()) files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string readWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    engine::setMinimumLogLevel(engine::LogLevel::Error);
    const std::vector<std::filesystem::path> files = corpusFiles(argc, argv);
    int failed = 0;
    int longest = 0;
    for (const std::filesystem::path& file : files) {
        const std::string bytes = readWhole(file);
        const levelrun::Outcome outcome = levelrun::playLevelBytes(
            reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), kMostFrames);
        if (outcome.loaded && outcome.bodiesAfterUnload != 0) {
            std::fprintf(stderr, "%s: %d bodies left in the world after the unload\n", file.c_str(),
                         outcome.bodiesAfterUnload);
            ++failed;
        }
        if (outcome.loaded && outcome.framesToEnd < 0) {
            std::fprintf(stderr, "%s: the level had not ended after %d frames\n", file.c_str(), kMostFrames);
            ++failed;
        }
        longest = std::max(longest, outcome.framesToEnd);
    }
    std::error_code ignored;
    std::filesystem::remove_all(levelrun::levelFolder(), ignored);
    std::printf("corpus: %zu passed, %d failed; the longest level ended in frame %d\n",
                files.size() - static_cast<std::size_t>(failed), failed, longest);
    return failed == 0 && !files.empty() ? 0 : 1;
}
