// Reading the built resources tree for the tests: the manifest of generated files, decoded pictures and
// sounds, and the asset names that the game's code quotes. Every reader answers "nothing" (an empty
// optional) for a file that is missing or does not decode, so a test can say which file failed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace wobbity_test {

// One line of art/manifest.txt: the file's name in the tree, its source in art/ and its size
// ("768x1024") or length in seconds ("0.5"), "-" for fonts.
struct ManifestEntry {
    std::string name;
    std::string source;
    std::string spec;
};

std::vector<ManifestEntry> readManifest();

std::filesystem::path resourcePath(const std::string& name);
std::filesystem::path sourcePath(const std::string& relative);

bool hasSuffix(const std::string& text, const std::string& suffix);

// A decoded picture as 8-bit RGBA rows, top row first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    std::uint8_t alpha(int x, int y) const { return rgba[4 * (static_cast<std::size_t>(y) * width + x) + 3]; }
    std::uint8_t channel(int x, int y, int c) const {
        return rgba[4 * (static_cast<std::size_t>(y) * width + x) + c];
    }
};

std::optional<Picture> loadPicture(const std::string& name);

// A decoded sound, mixed down to mono samples at the mixer's rate.
struct Sound {
    int rate = 0;
    std::vector<std::int16_t> samples;

    double seconds() const { return rate > 0 ? static_cast<double>(samples.size()) / rate : 0.0; }
};

std::optional<Sound> loadSound(const std::string& name);

// String literals in C++ source text that end in .png, .jpg, .mp3 or .ttf, without those containing a
// printf directive ('%'), in the order they appear.
std::vector<std::string> quotedAssetNames(const std::string& sourceText);

std::string readFile(const std::filesystem::path& path);

}  // namespace wobbity_test
