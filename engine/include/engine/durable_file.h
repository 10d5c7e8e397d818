// Durable small files: what the game keeps beside its settings (the replays
// of its best runs) is written whole or not at all.
//
// A write makes the folder when it is missing (0700), writes a temporary file
// named after the target and the process id (0600), syncs and closes it,
// renames it over the target and syncs the folder, checking every call; a
// process killed at any moment leaves the old file or the new one, never a
// broken one, and a failed write leaves the old file byte for byte and no
// temporary behind. A folder lock serialises the read-compare-write of
// several games on one folder; it waits a moment at most, never hangs. Not a
// database, and not the settings store (which keeps its own file).
#pragma once

#include <string>
#include <string_view>

namespace engine {

// Replaces the file at path with bytes. False, with the reason, when it could not.
bool writeFileDurably(const std::string& path, std::string_view bytes, std::string& reason);

// An exclusive lock (flock) on the file at path, made when missing. Tries for
// about 100 ms; isHeld says whether it got it. Released when it goes.
class FileLock {
  public:
    explicit FileLock(const std::string& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool isHeld() const { return m_fd >= 0; }

  private:
    int m_fd = -1;
};

}  // namespace engine
