/*
 * Writes a file so that a crash leaves the old contents or the new ones, and offers a lock file
 * between processes. The bytes go to a temporary file beside the target, which is synced, closed
 * and renamed over it; then the folder is synced. The write takes no lock itself, so callers that
 * need one hold a FileLock around it. Failures come back as false with a reason built from errno.
 */
#include "engine/durable_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace engine {
namespace {

constexpr mode_t kFileMode = 0600;
constexpr mode_t kFolderMode = 0700;
constexpr int kLockTries = 20;
constexpr long kLockPauseNanoseconds = 5'000'000;

// "a" gives ".", "/a" gives "/", and "/a/b" gives "/a".
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Returns false so that callers can chain it after ||. It reads errno, so nothing that may change
// errno can run between the failure and this call.
bool fail(std::string& reason, const std::string& what, const std::string& path) {
    reason = what + " " + path + ": " + std::strerror(errno);
    return false;
}

// Makes the folder and the folders above it that are missing.
bool makeFolders(const std::string& folder, std::string& reason) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return true;
        // stat succeeded, so errno must be set by hand for the message.
        errno = ENOTDIR;
        return fail(reason, "cannot use folder", folder);
    }
    const std::string parent = folderOf(folder);
    // The recursion stops at "/" or ".", which are their own parents.
    if (parent != folder && !makeFolders(parent, reason)) return false;
    // EEXIST is accepted because another process may make the folder after the stat above.
    if (::mkdir(folder.c_str(), kFolderMode) != 0 && errno != EEXIST)
        return fail(reason, "cannot make", folder);
    return true;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        // write may take only part of the bytes; the rest goes round again.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool syncFolder(const std::string& folder, std::string& reason) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(reason, "cannot open", folder);
    const bool synced = ::fsync(fd) == 0;
    // close may overwrite the errno that fail reports.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return synced || fail(reason, "cannot sync", folder);
}

}  // namespace

bool writeFileDurably(const std::string& path, std::string_view bytes, std::string& reason) {
    const std::string folder = folderOf(path);
    if (!makeFolders(folder, reason)) return false;
    const std::string temporary = path + "." + std::to_string(::getpid()) + ".tmp";
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, kFileMode);
    if (fd < 0) return fail(reason, "cannot create", temporary);
    bool ok = writeAll(fd, bytes) || fail(reason, "cannot write", temporary);
    // Synced before the rename, or after a crash the final name could point at data that never
    // reached the disk.
    ok = ok && (::fsync(fd) == 0 || fail(reason, "cannot sync", temporary));
    const int saved = errno;
    const bool closed = ::close(fd) == 0;
    errno = saved;
    ok = ok && (closed || fail(reason, "cannot close", temporary));
    ok = ok && (::rename(temporary.c_str(), path.c_str()) == 0 || fail(reason, "cannot rename over", path));
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The new name is an entry in the folder, so it needs its own sync. If this fails, the new
    // file is already in place.
    return syncFolder(folder, reason);
}

FileLock::FileLock(const std::string& path) {
    std::string reason;
    if (!makeFolders(folderOf(path), reason)) return;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, kFileMode);
    if (fd < 0) return;
    // Up to 20 tries with 5 ms pauses, about 100 ms in all. m_fd is set only once the lock is
    // held.
    for (int attempt = 0; attempt < kLockTries; ++attempt) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_fd = fd;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        const timespec pause{0, kLockPauseNanoseconds};
        ::nanosleep(&pause, nullptr);
    }
    ::close(fd);
}

FileLock::~FileLock() {
    // Closing the descriptor releases the lock; the file itself stays.
    if (m_fd >= 0) ::close(m_fd);
}

}  // namespace engine
