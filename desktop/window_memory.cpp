#include "window_memory.h"

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "engine/files.h"
#include "engine/log.h"

namespace desktop {

namespace {
constexpr const char* kHeader = "wobbity-window 1";
constexpr std::size_t kMaxFileBytes = 256;
constexpr int kLargestSide = 1 << 15;

std::string filePath(const std::string& folder) {
    return folder + "/" + kWindowFileName;
}

struct Remembered {
    engine::PixelSize size;
    engine::FitMode fit = engine::FitMode::Exact;
};

std::optional<Remembered> readWindowFile(const std::string& folder) {
    const std::string path = filePath(folder);
    if (folder.empty() || !std::filesystem::exists(path)) return std::nullopt;
    const auto text = engine::FileUtils::readFile(path, kMaxFileBytes);
    if (!text) return std::nullopt;
    std::istringstream in(*text);
    std::string header;
    Remembered remembered;
    engine::PixelSize& size = remembered.size;
    if (!std::getline(in, header) || header != kHeader || !(in >> size.width >> size.height)) {
        return std::nullopt;
    }
    std::string word, mode, rest;
    if (in >> word) {
        if (word != "fit" || !(in >> mode) || !engine::parseFitMode(mode.c_str(), remembered.fit)) {
            return std::nullopt;
        }
    }
    if (in >> rest) return std::nullopt;
    if (size.width <= 0 || size.height <= 0 || size.width > kLargestSide || size.height > kLargestSide) {
        return std::nullopt;
    }
    return remembered;
}
}  // namespace

std::optional<engine::PixelSize> readWindowSize(const std::string& folder) {
    const auto remembered = readWindowFile(folder);
    if (!remembered) return std::nullopt;
    return remembered->size;
}

engine::FitMode readFitMode(const std::string& folder) {
    const auto remembered = readWindowFile(folder);
    return remembered ? remembered->fit : engine::FitMode::Exact;
}

bool writeWindowSize(const std::string& folder, engine::PixelSize size, engine::FitMode fit) {
    if (folder.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string path = filePath(folder);
    const std::string temporary = path + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "w");
    bool ok = file != nullptr;
    if (file) {
        ok = std::fprintf(file, "%s\n%d %d\n", kHeader, size.width, size.height) > 0;
        if (ok && fit != engine::FitMode::Exact)
            ok = std::fprintf(file, "fit %s\n", engine::fitModeName(fit)) > 0;
        ok = std::fclose(file) == 0 && ok;
    }
    ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        engine::logWarning("window: cannot remember its size in %s", path.c_str());
        std::remove(temporary.c_str());
    }
    return ok;
}

}  // namespace desktop
