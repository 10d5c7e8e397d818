#include "engine/settings.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/background_work.h"
#include "engine/log.h"
#include "engine/trace.h"

namespace engine {
namespace {

using Value = SettingsStore::Value;
using ValueMap = std::map<std::string, Value>;

constexpr std::string_view kMagic = "wobbity-settings";
constexpr std::string_view kChecksumTag = "crc32 ";
constexpr const char* kTemporaryTag = ".tmp";
constexpr mode_t kFileMode = 0600;
constexpr mode_t kFolderMode = 0700;
// How long a save waits for another game's save to finish: a moment, in steps.
constexpr int kLockTries = 20;
constexpr long kLockPauseNanoseconds = 5'000'000;

SettingsFaultHook& faultHook() {
    static SettingsFaultHook hook;
    return hook;
}

// ---- The file format ------------------------------------------------------

struct Crc32Table {
    std::uint32_t entries[256];
    constexpr Crc32Table() : entries() {
        for (std::uint32_t byte = 0; byte < 256; ++byte) {
            std::uint32_t crc = byte;
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
            entries[byte] = crc;
        }
    }
};
constexpr Crc32Table kCrc32Table;

std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes)
        crc = (crc >> 8) ^ kCrc32Table.entries[(crc ^ static_cast<unsigned char>(c)) & 0xFFu];
    return ~crc;
}

std::string checksumLine(std::string_view body) {
    static constexpr char kHex[] = "0123456789abcdef";
    const std::uint32_t crc = crc32(body);
    std::string line(kChecksumTag);
    for (int shift = 28; shift >= 0; shift -= 4) line += kHex[(crc >> shift) & 0xFu];
    return line + "\n";
}

bool isPlainKeyByte(unsigned char c) {
    return c >= '!' && c <= '~' && c != '%' && c != '=';
}

// Bytes of the key as written, without writing it.
std::size_t escapedSize(const std::string& key) {
    std::size_t size = 0;
    for (const char c : key) size += isPlainKeyByte(static_cast<unsigned char>(c)) ? 1 : 3;
    return size;
}

std::string escapeKey(const std::string& key) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    if (escapedSize(key) == key.size()) return key;
    std::string out;
    out.reserve(key.size());
    for (const char c : key) {
        const auto byte = static_cast<unsigned char>(c);
        if (isPlainKeyByte(byte)) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xFu];
        }
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool unescapeKey(std::string_view text, std::string& key) {
    key.clear();
    std::size_t plain = 0;
    while (plain < text.size() && isPlainKeyByte(static_cast<unsigned char>(text[plain]))) ++plain;
    key.assign(text.substr(0, plain));
    text.remove_prefix(plain);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte != '%') {
            if (!isPlainKeyByte(byte)) return false;
            key += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return false;
        const int high = hexDigit(text[i + 1]);
        const int low = hexDigit(text[i + 2]);
        if (high < 0 || low < 0) return false;
        key += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

bool parseInt32(std::string_view text, std::int32_t& value) {
    if (text.empty() || text.front() == '+') return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// One "b KEY=0|1" or "i KEY=DECIMAL" line, without its newline.
bool parseEntry(std::string_view line, std::string& key, Value& value) {
    if (line.size() < 4 || (line[0] != 'b' && line[0] != 'i') || line[1] != ' ') return false;
    const std::size_t equals = line.find('=', 2);
    if (equals == std::string_view::npos || !unescapeKey(line.substr(2, equals - 2), key)) return false;
    const std::string_view text = line.substr(equals + 1);
    value.isBool = line[0] == 'b';
    if (!value.isBool) return parseInt32(text, value.number);
    value.number = text == "1" ? 1 : 0;
    return text == "0" || text == "1";
}

bool parseHeader(std::string_view line, std::string& reason) {
    if (line.size() <= kMagic.size() + 1 || line.substr(0, kMagic.size()) != kMagic ||
        line[kMagic.size()] != ' ') {
        reason = "not a settings file";
        return false;
    }
    const std::string_view versionText = line.substr(kMagic.size() + 1);
    std::int32_t version = 0;
    if (!parseInt32(versionText, version) || version != SettingsStore::kFormatVersion) {
        reason = "unsupported format version \"" + std::string(versionText) + "\"";
        return false;
    }
    return true;
}

// Splits off the checksum line and checks it against every byte before it.
bool checkChecksum(std::string_view text, std::string_view& body, std::string& reason) {
    if (text.empty() || text.back() != '\n') {
        reason = text.empty() ? "empty file" : "truncated (no final newline)";
        return false;
    }
    const std::size_t previousNewline =
        text.size() < 2 ? std::string_view::npos : text.find_last_of('\n', text.size() - 2);
    const std::size_t start = previousNewline == std::string_view::npos ? 0 : previousNewline + 1;
    body = text.substr(0, start);
    if (text.substr(start) == checksumLine(body)) return true;
    reason = text.substr(start, kChecksumTag.size()) == kChecksumTag ? "checksum mismatch"
                                                                     : "truncated (no checksum)";
    return false;
}

bool parseFile(std::string_view text, ValueMap& values, std::string& reason) {
    std::string_view body;
    if (!checkChecksum(text, body, reason)) return false;
    const std::size_t headerEnd = body.find('\n');
    if (headerEnd == std::string_view::npos) {
        reason = "not a settings file";
        return false;
    }
    if (!parseHeader(body.substr(0, headerEnd), reason)) return false;
    for (std::size_t pos = headerEnd + 1; pos < body.size();) {
        const std::size_t end = body.find('\n', pos);
        const std::string_view line = body.substr(pos, end - pos);
        std::string key;
        Value value;
        if (!parseEntry(line, key, value) || values.count(key) != 0) {
            reason = "bad entry \"" + std::string(line) + "\"";
            return false;
        }
        values[key] = value;
        pos = end + 1;
    }
    return true;
}

std::string headerLine() {
    return std::string(kMagic) + " " + std::to_string(SettingsStore::kFormatVersion) + "\n";
}

std::size_t entryBytes(const std::string& key, const Value& value) {
    return 2 + escapedSize(key) + 1 + std::to_string(value.number).size() + 1;
}

// The size formatFile would give, without making the text.
std::size_t fileBytes(const ValueMap& values) {
    std::size_t size = headerLine().size() + kChecksumTag.size() + 8 + 1;
    for (const auto& [key, value] : values) size += entryBytes(key, value);
    return size;
}

std::string tooLarge(std::size_t size) {
    return "the file would take " + std::to_string(size) + " bytes, over the limit of " +
           std::to_string(SettingsStore::kMaxFileBytes);
}

std::string formatFile(const ValueMap& values) {
    std::string body = headerLine();
    for (const auto& [key, value] : values) {
        body += value.isBool ? "b " : "i ";
        body += escapeKey(key) + "=" + std::to_string(value.number) + "\n";
    }
    return body + checksumLine(body);
}

// ---- System calls, each checked and open to fault injection ---------------

std::string describeFailure(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

bool injectFault(SettingsFileStep step) {
    const SettingsFaultHook& hook = faultHook();
    if (!hook) return false;
    const int error = hook(step);
    if (error == 0) return false;
    errno = error;
    return true;
}

bool isFolder(const std::string& path, std::string& reason) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        reason = describeFailure("cannot inspect folder", path);
        return false;
    }
    if (S_ISDIR(info.st_mode)) return true;
    reason = "not a folder: " + path;
    return false;
}

// Existing folders are never touched: mkdir on one in a read-only parent may not say EEXIST.
bool makeOneFolder(const std::string& path, std::string& reason) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 || errno != ENOENT) return isFolder(path, reason);
    if (injectFault(SettingsFileStep::MakeFolder) || ::mkdir(path.c_str(), kFolderMode) != 0) {
        if (errno == EEXIST) return isFolder(path, reason);
        reason = describeFailure("cannot create folder", path);
        return false;
    }
    return true;
}

// Creates the folder and any missing parent (each 0700, as the user's data folders are).
bool makeFolders(const std::string& path, std::string& reason) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        if (path[slash - 1] == '/') continue;
        if (!makeOneFolder(path.substr(0, slash), reason)) return false;
    }
    return makeOneFolder(path, reason);
}

// The steps of writing one file, as the fault hook sees them.
struct WriteSteps {
    SettingsFileStep open, write, sync, close;
};
constexpr WriteSteps kNewFileSteps{SettingsFileStep::OpenTemporary, SettingsFileStep::Write,
                                   SettingsFileStep::SyncFile, SettingsFileStep::CloseFile};
constexpr WriteSteps kBackupCopySteps{SettingsFileStep::OpenBackupCopy, SettingsFileStep::WriteBackupCopy,
                                      SettingsFileStep::SyncBackupCopy, SettingsFileStep::CloseBackupCopy};

bool writeAll(int fd, const std::string& bytes, SettingsFileStep step) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (injectFault(step)) return false;
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return false;
        if (written == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

void removeTemporary(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        log("settings: could not remove %s: %s", path.c_str(), std::strerror(errno));
    }
}

// A name of this process's own beside `path`: two games saving into one
// folder never write into each other's temporary file.
std::string temporaryFor(const std::string& path) {
    return path + kTemporaryTag + "." + std::to_string(::getpid());
}

// Writes, syncs and closes the temporary file; on failure it is removed again.
bool writeTemporary(const std::string& path, const std::string& bytes, const WriteSteps& steps,
                    std::string& reason) {
    const int fd =
        injectFault(steps.open)
            ? -1
            : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, kFileMode);
    if (fd < 0) {
        reason = describeFailure("cannot create", path);
        return false;
    }
    const char* failure = nullptr;
    if (::fchmod(fd, kFileMode) != 0) {
        failure = "cannot set the mode of";
    } else if (!writeAll(fd, bytes, steps.write)) {
        failure = "cannot write";
    } else if (injectFault(steps.sync) || ::fsync(fd) != 0) {
        failure = "cannot sync";
    }
    if (failure != nullptr) reason = describeFailure(failure, path);
    // The descriptor is gone after close() whatever it reports, so it is closed exactly once.
    const bool closed = ::close(fd) == 0 && !injectFault(steps.close);
    if (failure == nullptr && !closed) {
        failure = "cannot close";
        reason = describeFailure(failure, path);
    }
    if (failure == nullptr) return true;
    removeTemporary(path);
    return false;
}

bool syncFolder(const std::string& folder, std::string& reason) {
    const int fd = injectFault(SettingsFileStep::OpenFolder)
                       ? -1
                       : ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        reason = describeFailure("cannot open folder", folder);
        return false;
    }
    bool ok = !injectFault(SettingsFileStep::SyncFolder) && ::fsync(fd) == 0;
    if (!ok) reason = describeFailure("cannot sync folder", folder);
    const bool closed = ::close(fd) == 0 && !injectFault(SettingsFileStep::CloseFolder);
    if (ok && !closed) {
        reason = describeFailure("cannot close folder", folder);
        ok = false;
    }
    return ok;
}

// Errors of link() that mean the file system has no hard links here (FAT,
// some network and browser file systems), not that the disk failed.
bool isLinkRefused(int error) {
    return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == EXDEV || error == EMLINK ||
           error == ENOSYS;
}

// Keeps the current file, whose bytes are `current`, as the last good copy: a
// hard link under a temporary name (no second write), or where links are
// refused a synced copy, then renamed over the previous copy, so a copy is
// always whole.
bool keepLastGoodCopy(const std::string& path, const std::string& backup, const std::string& current,
                      std::string& reason) {
    const std::string temporary = temporaryFor(backup);
    removeTemporary(temporary);  // left by a writer of the same id that was killed
    if (injectFault(SettingsFileStep::LinkBackup) || ::link(path.c_str(), temporary.c_str()) != 0) {
        if (!isLinkRefused(errno)) {
            reason = describeFailure("cannot link the last good copy", temporary);
            return false;
        }
        if (!writeTemporary(temporary, current, kBackupCopySteps, reason)) return false;
    }
    if (injectFault(SettingsFileStep::RenameBackup) || ::rename(temporary.c_str(), backup.c_str()) != 0) {
        reason = describeFailure("cannot rename over", backup);
        removeTemporary(temporary);
        return false;
    }
    return true;
}

// Temporary files that a killed writer left behind. Only called under the
// folder's lock, when no other game is between creating one and renaming it.
void removeStaleTemporaries(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    const std::string prefixes[] = {std::string(SettingsStore::kFileName) + kTemporaryTag,
                                    std::string(SettingsStore::kBackupFileName) + kTemporaryTag};
    // "NAME.tmp" (of earlier versions) or "NAME.tmp.PID", nothing else.
    const auto isTemporaryOf = [](std::string_view name, const std::string& prefix) {
        if (name.substr(0, prefix.size()) != prefix) return false;
        const std::string_view rest = name.substr(prefix.size());
        if (rest.empty()) return true;
        return rest.size() > 1 && rest[0] == '.' &&
               rest.find_first_not_of("0123456789", 1) == std::string_view::npos;
    };
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        for (const std::string& prefix : prefixes) {
            if (isTemporaryOf(name, prefix)) stale.emplace_back(name);
        }
    }
    ::closedir(dir);
    for (const std::string& name : stale) removeTemporary(folder + "/" + name);
}

// The exclusive lock on the settings folder, held while it lives. It is tried
// for a moment only: a game that holds it longer fails this save, which the
// next write tries again.
class FolderLock {
  public:
    ~FolderLock() {
        if (m_fd >= 0) ::close(m_fd);  // closing the descriptor releases the lock
    }

    // `notice` is what to say once when the folder cannot be locked at all.
    bool acquire(const std::string& folder, std::string& reason, std::string& notice) {
        const std::string path = folder + "/" + SettingsStore::kLockFileName;
        m_fd = injectFault(SettingsFileStep::OpenLock)
                   ? -1
                   : ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, kFileMode);
        if (m_fd < 0) {
            reason = describeFailure("cannot open the lock", path);
            return false;
        }
        struct stat info {};
        if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            reason = "not a regular file: " + path;
            return false;
        }
        int error = 0;
        for (int attempt = 0; attempt < kLockTries; ++attempt) {
            if (injectFault(SettingsFileStep::Lock)) {
                error = errno;
                break;
            }
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
                m_isHeld = true;
                return true;
            }
            error = errno;
            if (error == EINTR) continue;
            if (error == ENOLCK || error == ENOSYS || error == EOPNOTSUPP) {
                // A file system without locks: one game at a time must do.
                notice = "settings: " + path + " cannot be locked here; saving without the lock";
                return true;
            }
            if (error != EWOULDBLOCK) break;
            const timespec pause{0, kLockPauseNanoseconds};
            ::nanosleep(&pause, nullptr);
        }
        errno = error;
        reason = error == EWOULDBLOCK ? path + " is held by another game that is saving"
                                      : describeFailure("cannot lock", path);
        return false;
    }

    // False where the file system has no locks and the save goes on without one.
    bool isHeld() const { return m_isHeld; }

  private:
    int m_fd = -1;
    bool m_isHeld = false;
};

enum class ReadResult { Read, Missing, Failed };

bool readAll(int fd, std::string& bytes, std::string& reason) {
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            reason = std::string("read failed: ") + std::strerror(errno);
            return false;
        }
        if (count == 0) return true;
        if (bytes.size() + static_cast<std::size_t>(count) > SettingsStore::kMaxFileBytes) {
            reason = "larger than " + std::to_string(SettingsStore::kMaxFileBytes) + " bytes";
            return false;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
}

ReadResult readSettingsFile(const std::string& path, std::string& bytes, std::string& reason) {
    // Without blocking: a FIFO in the file's place must not hold up the game.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // No folder is no file yet; a save reports what is wrong with the folder.
        if (errno == ENOENT || errno == ENOTDIR) return ReadResult::Missing;
        reason = std::string("cannot open: ") + std::strerror(errno);
        return ReadResult::Failed;
    }
    struct stat info {};
    bool ok = false;
    if (::fstat(fd, &info) != 0) {
        reason = std::string("cannot inspect: ") + std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        reason = "not a regular file";
    } else {
        ok = readAll(fd, bytes, reason);
    }
    if (::close(fd) != 0) log("settings: closing %s: %s", path.c_str(), std::strerror(errno));
    return ok ? ReadResult::Read : ReadResult::Failed;
}

ReadResult readAndParse(const std::string& path, std::string& bytes, ValueMap& values, std::string& reason) {
    const ReadResult result = readSettingsFile(path, bytes, reason);
    if (result != ReadResult::Read) return result;
    return parseFile(bytes, values, reason) ? ReadResult::Read : ReadResult::Failed;
}

// What the folder holds now: the settings file, else its last good copy.
struct StoredFiles {
    ReadResult file = ReadResult::Missing;
    ReadResult backup = ReadResult::Missing;
    std::string fileReason;
    std::string backupReason;
    std::string fileBytes;  // when the file read whole
    ValueMap values;        // of the file, else of the copy, else none
};

StoredFiles readStored(const std::string& path, const std::string& backup) {
    StoredFiles stored;
    stored.file = readAndParse(path, stored.fileBytes, stored.values, stored.fileReason);
    if (stored.file == ReadResult::Read) return stored;
    stored.values.clear();
    std::string backupBytes;
    stored.backup = readAndParse(backup, backupBytes, stored.values, stored.backupReason);
    if (stored.backup != ReadResult::Read) stored.values.clear();
    return stored;
}

std::string homeDirectory() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return "";
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

TraceValue traceValueOf(const Value& value) {
    if (value.isBool) return value.number != 0;
    return static_cast<long long>(value.number);
}

}  // namespace

// ---- The store -------------------------------------------------------------

// What a save needs, taken on the game's thread when it is handed in.
struct SettingsStore::SaveRequest {
    std::string directory;
    ValueMap values;             // everything the store held
    std::set<std::string> keys;  // what it changed: written over the file as it is
};

struct SettingsStore::SaveOutcome {
    std::set<std::string> keys;
    bool ok = false;
    bool replaced = false;  // the new file is in place (even when its folder's sync then failed)
    ValueMap values;        // what the new file holds
    std::string reason;     // why it failed
    std::string notice;     // a line to log once
};

struct SettingsStore::SaveMailbox {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<SaveOutcome> outcomes;
};

// Under the folder's lock: the file as it is now (another game may have saved
// since this store read it), with this store's changes over it. Any thread:
// it touches nothing but the folder.
SettingsStore::SaveOutcome SettingsStore::save(const SaveRequest& request) {
    SaveOutcome outcome;
    outcome.keys = request.keys;
    std::string& reason = outcome.reason;
    if (request.directory.empty()) {
        reason = "no data folder";
        return outcome;
    }
    if (!makeFolders(request.directory, reason)) return outcome;
    FolderLock lock;
    if (!lock.acquire(request.directory, reason, outcome.notice)) return outcome;
    if (lock.isHeld()) removeStaleTemporaries(request.directory);

    const std::string path = request.directory + "/" + SettingsStore::kFileName;
    const std::string backup = request.directory + "/" + SettingsStore::kBackupFileName;
    StoredFiles stored = readStored(path, backup);
    // With neither file nor copy to read, what this store holds is all there is.
    ValueMap merged = stored.file == ReadResult::Read || stored.backup == ReadResult::Read
                          ? std::move(stored.values)
                          : ValueMap(request.values);
    for (const std::string& key : request.keys) merged[key] = request.values.at(key);
    const std::string bytes = formatFile(merged);
    if (bytes.size() > SettingsStore::kMaxFileBytes) {
        reason = tooLarge(bytes.size());
        return outcome;
    }

    const std::string temporary = temporaryFor(path);
    if (!writeTemporary(temporary, bytes, kNewFileSteps, reason)) return outcome;
    // Only a file that reads whole becomes the last good copy.
    if (stored.file == ReadResult::Read && !keepLastGoodCopy(path, backup, stored.fileBytes, reason)) {
        removeTemporary(temporary);
        return outcome;
    }
    if (injectFault(SettingsFileStep::Rename) || ::rename(temporary.c_str(), path.c_str()) != 0) {
        reason = describeFailure("cannot rename over", path);
        removeTemporary(temporary);
        return outcome;
    }
    outcome.replaced = true;
    outcome.values = std::move(merged);
    outcome.ok = syncFolder(request.directory, reason);
    return outcome;
}

SettingsStore* SettingsStore::getInstance() {
    static SettingsStore store;
    return &store;
}

SettingsStore::SettingsStore() : m_mailbox(std::make_shared<SaveMailbox>()) {}

SettingsStore::SettingsStore(std::string directory)
    : m_directory(std::move(directory)), m_mailbox(std::make_shared<SaveMailbox>()) {
    if (m_directory.empty()) m_directory = defaultDirectory();
    load();
}

SettingsStore::~SettingsStore() {
    std::unique_lock<std::mutex> lock(m_mailbox->mutex);
    m_mailbox->changed.wait(lock, [this] { return m_mailbox->outcomes.size() == m_savesInFlight; });
}

void SettingsStore::setSaveWorker(BackgroundWork* worker) {
    if (worker == m_saveWorker) return;
    finishSaves();
    m_saveWorker = worker;
}

void SettingsStore::finishSaves() {
    takeFinishedSaves(true);
}

void SettingsStore::setDirectory(const std::string& directory) {
    finishSaves();
    m_directory = directory.empty() ? defaultDirectory() : directory;
    m_changedKeys.clear();
    m_hasWarned = false;
    load();
}

const std::string& SettingsStore::getDirectory() const {
    ensureLoaded();
    return m_directory;
}

std::string SettingsStore::getFilePath() const {
    ensureLoaded();
    return m_directory.empty() ? std::string() : m_directory + "/" + kFileName;
}

std::string SettingsStore::getBackupPath() const {
    ensureLoaded();
    return m_directory.empty() ? std::string() : m_directory + "/" + kBackupFileName;
}

std::string SettingsStore::defaultDirectory() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // Relative values are to be ignored, as for every XDG variable.
    if (dataHome != nullptr && dataHome[0] == '/') return withoutTrailingSlashes(dataHome) + "/wobbity";
    const std::string home = homeDirectory();
    if (home.empty()) return "";
    return withoutTrailingSlashes(home) + "/.local/share/wobbity";
}

void SettingsStore::setFaultHookForTesting(SettingsFaultHook hook) {
    faultHook() = std::move(hook);
}

namespace {
std::function<void()>& savedHook() {
    static std::function<void()> hook;
    return hook;
}
}  // namespace

void SettingsStore::setSavedHook(std::function<void()> hook) {
    savedHook() = std::move(hook);
}

void SettingsStore::ensureLoaded() const {
    if (m_isLoaded) return;
    if (m_directory.empty()) m_directory = defaultDirectory();
    load();
}

// Files that fail their checks stay as they are: only the next successful write
// replaces the settings file. One line says what was read instead.
void SettingsStore::load() const {
    m_isLoaded = true;
    m_values.clear();
    if (m_directory.empty()) {
        logWarning("settings: no data folder (HOME is not set); settings last until the game quits");
        m_hasWarned = true;
        return;
    }
    const std::string path = getFilePath();
    const std::string backup = getBackupPath();
    StoredFiles stored = readStored(path, backup);
    m_values = std::move(stored.values);
    if (stored.file == ReadResult::Read) return;
    const bool isMissing = stored.file == ReadResult::Missing;
    const std::string what = isMissing ? "missing" : stored.fileReason;
    if (stored.backup == ReadResult::Read) {
        logWarning("settings: %s is %s%s; using the last good copy %s", path.c_str(),
                   isMissing ? "" : "broken: ", what.c_str(), backup.c_str());
    } else if (stored.backup == ReadResult::Failed) {
        logWarning("settings: ignoring %s (%s) and its last good copy %s (%s); using defaults", path.c_str(),
                   what.c_str(), backup.c_str(), stored.backupReason.c_str());
    } else if (!isMissing) {
        logWarning("settings: ignoring %s (%s); using defaults", path.c_str(), stored.fileReason.c_str());
    }
}

bool SettingsStore::getBoolForKey(const std::string& key, bool missingValue) const {
    ensureLoaded();
    const auto found = m_values.find(key);
    return found == m_values.end() ? missingValue : found->second.number != 0;
}

std::int32_t SettingsStore::getIntegerForKey(const std::string& key, std::int32_t missingValue) const {
    ensureLoaded();
    const auto found = m_values.find(key);
    return found == m_values.end() ? missingValue : found->second.number;
}

void SettingsStore::setBoolForKey(const std::string& key, bool value) {
    setValue(key, {true, value ? 1 : 0});
}

void SettingsStore::setIntegerForKey(const std::string& key, std::int32_t value) {
    setValue(key, {false, value});
}

bool SettingsStore::hasKey(const std::string& key) const {
    ensureLoaded();
    return m_values.count(key) != 0;
}

std::size_t SettingsStore::keyCount() const {
    ensureLoaded();
    return m_values.size();
}

void SettingsStore::flush() {
    ensureLoaded();
    if (isTracing()) trace("flush");
    if (m_batchDepth != 0) return;
    finishSaves();
    if (!m_changedKeys.empty()) saveNow();
}

void SettingsStore::setValue(const std::string& key, Value value) {
    ensureLoaded();
    if (isTracing()) {
        trace("setting", {{"key", key},
                          {"type", std::string(value.isBool ? "bool" : "int")},
                          {"value", traceValueOf(value)}});
    }
    // Refused before anything changes: the reader would refuse the file.
    const auto found = m_values.find(key);
    const std::size_t size = fileBytes(m_values) + entryBytes(key, value) -
                             (found == m_values.end() ? 0 : entryBytes(key, found->second));
    if (size > kMaxFileBytes) {
        logWarning("settings: not writing \"%s\": %s; the settings stay as they were",
                   escapeKey(key.substr(0, 64)).c_str(), tooLarge(size).c_str());
        return;
    }
    takeFinishedSaves(false);
    m_values[key] = value;
    m_changedKeys.insert(key);
    if (m_batchDepth == 0) persist();
}

SettingsStore::Batch::Batch(SettingsStore& store) : m_store(store) {
    ++m_store.m_batchDepth;
}

SettingsStore::Batch::~Batch() {
    if (--m_store.m_batchDepth == 0 && !m_store.m_changedKeys.empty()) m_store.persist();
}

SettingsStore::SaveRequest SettingsStore::takeRequest() {
    SaveRequest request{m_directory, m_values, std::move(m_changedKeys)};
    m_changedKeys.clear();
    return request;
}

void SettingsStore::saveNow() {
    takeOutcome(save(takeRequest()));
}

void SettingsStore::persist() {
    if (m_saveWorker == nullptr) {
        saveNow();
        return;
    }
    SaveRequest request = takeRequest();
    for (const std::string& key : request.keys) ++m_keysBeingSaved[key];
    ++m_savesInFlight;
    m_saveWorker->run([request = std::move(request), mailbox = m_mailbox] {
        SaveOutcome outcome = save(request);
        const std::lock_guard<std::mutex> lock(mailbox->mutex);
        mailbox->outcomes.push_back(std::move(outcome));
        mailbox->changed.notify_all();
    });
    takeFinishedSaves(false);  // a worker without a thread (a web page) has already saved
}

void SettingsStore::takeFinishedSaves(bool wait) {
    if (m_savesInFlight == 0) return;
    std::vector<SaveOutcome> outcomes;
    {
        std::unique_lock<std::mutex> lock(m_mailbox->mutex);
        if (wait)
            m_mailbox->changed.wait(lock, [this] { return m_mailbox->outcomes.size() == m_savesInFlight; });
        outcomes.swap(m_mailbox->outcomes);
    }
    m_savesInFlight -= outcomes.size();
    for (SaveOutcome& outcome : outcomes) {
        for (const std::string& key : outcome.keys) {
            if (--m_keysBeingSaved[key] == 0) m_keysBeingSaved.erase(key);
        }
        takeOutcome(std::move(outcome));
    }
}

// A key written, or being saved, since the save was handed in keeps what the
// store holds; the others read as the file now has them.
void SettingsStore::takeOutcome(SaveOutcome outcome) {
    static bool hasGivenNotice = false;
    if (!outcome.notice.empty() && !hasGivenNotice) log("%s", outcome.notice.c_str());
    hasGivenNotice = hasGivenNotice || !outcome.notice.empty();
    if (outcome.replaced) {
        for (auto& [key, value] : outcome.values) {
            if (m_changedKeys.count(key) == 0 && m_keysBeingSaved.count(key) == 0) m_values[key] = value;
        }
    }
    if (outcome.ok) {
        if (savedHook()) savedHook()();
        if (m_hasWarned && !m_directory.empty())
            logInfo("settings: saved to %s again", getFilePath().c_str());
        m_hasWarned = false;
        return;
    }
    for (const std::string& key : outcome.keys) {
        if (m_keysBeingSaved.count(key) == 0) m_changedKeys.insert(key);
    }
    // One warning per run of failures: a read-only folder must not fill the log.
    if (!m_hasWarned) {
        logWarning("settings: could not save (%s); keeping the values in memory, the next write tries again",
                   outcome.reason.c_str());
    }
    m_hasWarned = true;
}

}  // namespace engine
