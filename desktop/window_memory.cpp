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
}  // namespace

std::optional<engine::PixelSize> readWindowSize(const std::string& folder) {
    const std::string path = filePath(folder);
    if (folder.empty() || !std::filesystem::exists(path)) return std::nullopt;
    const auto text = engine::FileUtils::readFile(path, kMaxFileBytes);
    if (!text) return std::nullopt;
    std::istringstream in(*text);
    std::string header;
    engine::PixelSize size;
    std::string rest;
    if (!std::getline(in, header) || header != kHeader || !(in >> size.width >> size.height) ||
        (in >> rest)) {
        return std::nullopt;
    }
    if (size.width <= 0 || size.height <= 0 || size.width > kLargestSide || size.height > kLargestSide) {
        return std::nullopt;
    }
    return size;
}

bool writeWindowSize(const std::string& folder, engine::PixelSize size) {
    if (folder.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string path = filePath(folder);
    const std::string temporary = path + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "w");
    bool ok = file != nullptr;
    if (file) {
        ok = std::fprintf(file, "%s\n%d %d\n", kHeader, size.width, size.height) > 0;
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
