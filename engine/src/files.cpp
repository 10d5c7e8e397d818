/*
 * Finds asset files along an ordered list of folders and reads files whole under a size cap. A
 * name is first checked for being usable, then tried as it is when absolute, or in each folder in
 * turn until a regular file turns up. fullPathForFilename adds one warning per name that fails,
 * while isFileExist stays silent. Reading is a separate step that takes a full path and applies
 * neither the name checks nor the search paths.
 */
#include "engine/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "engine/log.h"

namespace engine {
namespace {

bool isRegularFile(const std::string& path) {
    // stat follows symbolic links, so a link to a regular file counts as one.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool hasParentComponent(const std::string& name) {
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        // Compares whole components: "a/../b" matches, while "a..b" and "..." do not.
        if (name.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

// Why a name is not looked up at all, or "" when it may be.
std::string refusalOf(const std::string& name) {
    if (name.empty()) return "empty name";
    // c_str() would end at the NUL, so the system would see a shorter name than the one checked
    // here.
    if (name.find('\0') != std::string::npos) return "name holds a NUL byte";
    if (hasParentComponent(name)) return "name leaves the search paths (\"..\")";
    return "";
}

std::string joinPath(const std::string& folder, const std::string& name) {
    // An empty folder stands for the working directory, which describeSearch shows as ".".
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string describeSearch(const std::string& name, const std::vector<std::string>& paths) {
    // front() needs a name that is not empty; refusalOf has turned empty ones away before this is
    // called.
    if (name.front() == '/') return "absolute path";
    if (paths.empty()) return "no search paths";
    std::string list;
    for (const std::string& path : paths) {
        if (!list.empty()) list += ", ";
        list += path.empty() ? "." : path;
    }
    return list;
}

// Reads to the end; a file that grows past the cap while being read is refused too.
std::optional<std::string> readOpenFile(int fd, std::size_t maxBytes, std::string& reason) {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            reason = std::strerror(errno);
            return std::nullopt;
        }
        // An empty file gives an empty string, which differs from the nullopt of a failure.
        if (count == 0) return bytes;
        // Checked before the append, so the result never exceeds the cap, and a file of exactly
        // maxBytes passes. With a cap of 100000, reads of 65536 and then 40000 would make 105536,
        // which is refused.
        if (bytes.size() + static_cast<std::size_t>(count) > maxBytes) {
            reason = "larger than " + std::to_string(maxBytes) + " bytes";
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
}

}  // namespace

FileUtils* FileUtils::getInstance() {
    static FileUtils instance;
    return &instance;
}

void FileUtils::setSearchPaths(std::vector<std::string> paths) {
    m_searchPaths = std::move(paths);
}

void FileUtils::addSearchPath(const std::string& path, bool front) {
    // Earlier folders win, so a path added at the front overrides files of the same name further
    // back.
    m_searchPaths.insert(front ? m_searchPaths.begin() : m_searchPaths.end(), path);
}

std::string FileUtils::find(const std::string& filename) const {
    if (!refusalOf(filename).empty()) return "";
    if (filename.front() == '/') return isRegularFile(filename) ? filename : "";
    for (const std::string& folder : m_searchPaths) {
        std::string candidate = joinPath(folder, filename);
        if (isRegularFile(candidate)) return candidate;
    }
    return "";
}

std::string FileUtils::fullPathForFilename(const std::string& filename) const {
    std::string found = find(filename);
    if (!found.empty()) return found;
    // find returns "" for refused and missing names alike, so the reason is worked out again here.
    const std::string refusal = refusalOf(filename);
    if (!refusal.empty()) {
        reportOnce(filename, "refused asset name: " + filename + " (" + refusal + ")");
    } else {
        reportOnce(filename, "missing asset: " + filename +
                                 " (searched: " + describeSearch(filename, m_searchPaths) + ")");
    }
    return "";
}

bool FileUtils::isFileExist(const std::string& filename) const {
    return !find(filename).empty();
}

void FileUtils::reportOnce(const std::string& filename, const std::string& line) const {
    // Nothing here clears the set, so a name stays reported even after the search paths change.
    if (!m_reportedNames.insert(filename).second) return;
    // Passed through "%s" because an asset name may hold a percent sign.
    logWarning("%s", line.c_str());
}

int FileUtils::openRegularFile(const std::string& fullPath, std::string& reason) {
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer. The type is then
    // checked on the descriptor, so it concerns the very file that was opened. The caller must
    // close what it gets.
    const int fd = ::open(fullPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        reason = std::strerror(errno);
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        reason = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        reason = kNotARegularFile;
    } else {
        // Reads of a regular file never block anyway; clear the flag all the same.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        return fd;
    }
    ::close(fd);
    return -1;
}

std::optional<std::string> FileUtils::readFile(const std::string& fullPath, std::size_t maxBytes) {
    std::string reason;
    std::optional<std::string> bytes = readFile(fullPath, maxBytes, reason);
    // Logs each failure, with no once per name limit; the overload with a reason leaves reporting
    // to its caller.
    if (!bytes) logWarning("cannot read %s: %s", fullPath.c_str(), reason.c_str());
    return bytes;
}

std::optional<std::string> FileUtils::readFile(const std::string& fullPath, std::size_t maxBytes,
                                               std::string& reason) {
    const int fd = openRegularFile(fullPath, reason);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> bytes;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // Refuses a file already over the cap before reading it.
        reason = std::strerror(errno);
    } else if (static_cast<std::size_t>(info.st_size) > maxBytes) {
        reason = "larger than " + std::to_string(maxBytes) + " bytes";
    } else {
        bytes = readOpenFile(fd, maxBytes, reason);
    }
    ::close(fd);
    return bytes;
}

}  // namespace engine
