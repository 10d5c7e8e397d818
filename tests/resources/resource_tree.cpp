/*
 * Reads the built resources and the project's source files for the tests. Pictures and sounds are
 * decoded with the SDL libraries and copied into plain vectors, so no SDL object outlives a load
 * call. Sounds also depend on the test environment set up here: it opens the audio device whose
 * format they are decoded to, so they load only between its start and its end. The manifest and
 * the game's code are read whole into strings, which small scanners then split into fields or
 * string literals.
 */
#include "resource_tree.h"

#include <gtest/gtest.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace wobbity_test {
namespace {

// The SDL libraries are started once per test process. Sound is decoded through the mixer, which needs
// an open device: the dummy driver gives one without any sound hardware.
class SdlEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        // The final 0 leaves a driver alone that is already set in the environment. Both must be
        // set before SDL_Init, which picks the driver.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
        // IMG_Init returns a mask of the formats it has ready, so the whole mask is compared: one
        // format out of two is a failure.
        const int imageFlags = IMG_INIT_PNG | IMG_INIT_JPG;
        ASSERT_EQ(IMG_Init(imageFlags) & imageFlags, imageFlags) << IMG_GetError();
        ASSERT_NE(Mix_Init(MIX_INIT_MP3) & MIX_INIT_MP3, 0) << Mix_GetError();
        ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_S16SYS, 1, 1024), 0) << Mix_GetError();
        // Reached only when the device is open. A failed ASSERT above leaves SetUp early, and
        // TearDown must then not close a device.
        m_isAudioOpen = true;
        ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
    }

    void TearDown() override {
        TTF_Quit();
        if (m_isAudioOpen) Mix_CloseAudio();
        Mix_Quit();
        IMG_Quit();
        SDL_Quit();
    }

  private:
    bool m_isAudioOpen = false;
};

// The initializer registers the environment before main runs the tests. GoogleTest owns the object
// and deletes it, so nothing here may.
[[maybe_unused]] testing::Environment* const kSdlEnvironment =
    testing::AddGlobalTestEnvironment(new SdlEnvironment);

std::vector<std::string> splitFields(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string field; in >> field;) fields.push_back(field);
    return fields;
}

// Index just past the end of a quoted run that starts at text[start] (a quote character), escapes
// included.
std::size_t skipQuoted(const std::string& text, std::size_t start) {
    const char quote = text[start];
    // A backslash is stepped over together with the character after it, so an escaped quote does
    // not end the run. A backslash at the very end can carry i past the text, hence the std::min
    // below.
    std::size_t i = start + 1;
    while (i < text.size() && text[i] != quote && text[i] != '\n') i += text[i] == '\\' ? 2 : 1;
    return std::min(i + 1, text.size());
}

// The contents of the string literals of C++ source text, comments and character literals skipped.
// Escapes are kept as written; asset names have none.
std::vector<std::string> stringLiterals(const std::string& text) {
    std::vector<std::string> literals;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, 2, "//") == 0) {
            // Without a further newline, find gives npos, which is larger than any text size and
            // so ends the loop. An unclosed block comment ends it the same way.
            i = text.find('\n', i);
        } else if (text.compare(i, 2, "/*") == 0) {
            const std::size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? end : end + 2;
        } else if (text[i] == '\'') {
            // Skipped as a unit so that the quote in '"' does not open a string.
            i = skipQuoted(text, i);
        } else if (text[i] == '"') {
            const std::size_t end = skipQuoted(text, i);
            // The end is one past the closing quote, so both quotes come off the length: "ab" at i
            // = 0 has end = 4 and 4 - 0 - 2 = 2 characters.
            literals.push_back(text.substr(i + 1, end - i - 2));
            i = end;
        } else {
            ++i;
        }
    }
    return literals;
}

}  // namespace

std::filesystem::path resourcePath(const std::string& name) {
    return std::filesystem::path(WOBBITY_RESOURCES_DIR) / name;
}

std::filesystem::path sourcePath(const std::string& relative) {
    return std::filesystem::path(WOBBITY_SOURCE_DIR) / relative;
}

bool hasSuffix(const std::string& text, const std::string& suffix) {
    // The size is compared first, because the unsigned subtraction would wrap for a text shorter
    // than the suffix.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string readFile(const std::filesystem::path& path) {
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an
    // empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<ManifestEntry> readManifest() {
    std::istringstream in(readFile(sourcePath("art/manifest.txt")));
    std::vector<ManifestEntry> entries;
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> fields = splitFields(line);
        // A blank line has no fields, so that is tested before fields[0] is touched. A field is
        // never empty, so its first character exists.
        if (fields.empty() || fields[0][0] == '#') continue;
        entries.push_back(
            {fields[0], fields.size() > 1 ? fields[1] : "", fields.size() > 2 ? fields[2] : ""});
    }
    return entries;
}

std::optional<Picture> loadPicture(const std::string& name) {
    SDL_Surface* loaded = IMG_Load(resourcePath(name).c_str());
    if (loaded == nullptr) return std::nullopt;
    // Whatever the file's own format, this gives bytes in the order R, G, B, A. It is a new
    // surface, so both have to be freed.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (rgba == nullptr) return std::nullopt;

    Picture picture;
    picture.width = rgba->w;
    picture.height = rgba->h;
    picture.rgba.resize(static_cast<std::size_t>(rgba->w) * rgba->h * 4);
    const auto* pixels = static_cast<const std::uint8_t*>(rgba->pixels);
    const auto rowBytes = static_cast<std::size_t>(rgba->w) * 4;
    // Copied row by row because a surface row may be padded: pitch can exceed width * 4, while the
    // vector is packed tightly.
    for (int y = 0; y < rgba->h; ++y) {
        std::copy_n(pixels + static_cast<std::ptrdiff_t>(y) * rgba->pitch, rowBytes,
                    picture.rgba.begin() + static_cast<std::ptrdiff_t>(y * rowBytes));
    }
    SDL_FreeSurface(rgba);
    return picture;
}

std::optional<Sound> loadSound(const std::string& name) {
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
    // The mixer converts a loaded sound to the open device's format, so this also describes the
    // chunk's bytes. The query gives 0 when no device is open.
    if (Mix_QuerySpec(&rate, &format, &channels) == 0 || format != AUDIO_S16SYS || channels < 1) {
        return std::nullopt;
    }
    Mix_Chunk* chunk = Mix_LoadWAV(resourcePath(name).c_str());
    if (chunk == nullptr) return std::nullopt;

    Sound sound;
    sound.rate = rate;
    // alen counts bytes. In stereo, 4000 bytes are 4000 / (2 * 2) = 1000 frames.
    const std::size_t frames = chunk->alen / (sizeof(std::int16_t) * static_cast<std::size_t>(channels));
    sound.samples.resize(frames);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        // Summed as int, since two 16-bit samples can exceed their own range: 30000 and 20000 make
        // 50000, and the mean 25000 fits again.
        int sum = 0;
        for (int c = 0; c < channels; ++c) {
            std::int16_t sample = 0;
            std::memcpy(&sample, chunk->abuf + (frame * channels + c) * sizeof(sample), sizeof(sample));
            sum += sample;
        }
        sound.samples[frame] = static_cast<std::int16_t>(sum / channels);
    }
    Mix_FreeChunk(chunk);
    return sound;
}

std::vector<std::string> quotedAssetNames(const std::string& sourceText) {
    std::vector<std::string> names;
    for (const std::string& literal : stringLiterals(sourceText)) {
        const bool isAsset = hasSuffix(literal, ".png") || hasSuffix(literal, ".jpg") ||
                             hasSuffix(literal, ".mp3") || hasSuffix(literal, ".ttf");
        if (isAsset && literal.find('%') == std::string::npos) names.push_back(literal);
    }
    return names;
}

}  // namespace wobbity_test
