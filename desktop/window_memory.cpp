#include "window_memory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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

// Nothing remembered yet is the usual first run: only other problems are said.
bool isSimplyMissing(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t count = ::write(fd, text.data() + done, text.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        done += static_cast<std::size_t>(count);
    }
    return true;
}

// Writes the temporary file and renames it over the file; "" when done, else why not.
// Never follows a link nor waits on a FIFO left under the temporary name.
std::string writeAndReplace(const std::string& temporary, const std::string& path, const std::string& text) {
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return std::strerror(errno);
    std::string reason;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        reason = "the temporary file is not a regular file";
    } else if (!writeAll(fd, text)) {
        reason = std::strerror(errno);
    }
    if (::close(fd) != 0 && reason.empty()) reason = std::strerror(errno);
    if (reason.empty() && std::rename(temporary.c_str(), path.c_str()) != 0) reason = std::strerror(errno);
    if (!reason.empty()) ::unlink(temporary.c_str());
    return reason;
}

struct Remembered {
    engine::PixelSize size;
    engine::FitMode fit = engine::FitMode::Exact;
};

std::optional<Remembered> readWindowFile(const std::string& folder) {
    if (folder.empty()) return std::nullopt;
    const std::string path = filePath(folder);
    if (isSimplyMissing(path)) return std::nullopt;
    // Opened without blocking and only as a regular file; anything else is one warning.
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
    std::error_code ignored;  // a folder that cannot be made fails the write below
    std::filesystem::create_directories(folder, ignored);
    const std::string path = filePath(folder);
    // Another instance on the same folder writes a temporary file of its own.
    const std::string temporary = path + "." + std::to_string(::getpid()) + ".tmp";
    std::string text =
        std::string(kHeader) + "\n" + std::to_string(size.width) + " " + std::to_string(size.height) + "\n";
    if (fit != engine::FitMode::Exact) text += std::string("fit ") + engine::fitModeName(fit) + "\n";
    const std::string reason = writeAndReplace(temporary, path, text);
    if (reason.empty()) return true;
    engine::logWarning("window: cannot remember its size in %s: %s", path.c_str(), reason.c_str());
    return false;
}

}  // namespace desktop
