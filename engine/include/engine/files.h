// File utilities: where assets are found, and reading them whole.
//
// Assets are named by relative paths ("GAMEPLAY/PathLeft.png"); the search
// paths are tried in order and the first existing regular file wins ("" stands
// for the working folder; with no search paths nothing is found). Names that
// try to leave the search path (a ".." component) are refused, and an absolute
// name is accepted only when that file exists. Not a general file system
// layer: the settings store keeps its own file.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace engine {

class FileUtils {
  public:
    static FileUtils* getInstance();

    // Replaces the search paths (first searched first).
    void setSearchPaths(std::vector<std::string> paths);
    void addSearchPath(const std::string& path, bool front = false);
    const std::vector<std::string>& getSearchPaths() const { return m_searchPaths; }

    // Full path of an asset, or "" when no search path holds it or the name is
    // refused. Each such name is logged once ("missing asset: NAME (searched:
    // ...)"), so a lookup made every frame cannot flood the log.
    std::string fullPathForFilename(const std::string& filename) const;
    // Like fullPathForFilename, without logging anything.
    bool isFileExist(const std::string& filename) const;

    // The whole file, or nothing (with one warning) when it cannot be read, is
    // not a regular file or is larger than maxBytes. Never waits on a FIFO or
    // a device that stands where the file should be.
    static std::optional<std::string> readFile(const std::string& fullPath, std::size_t maxBytes = 16u << 20);
    // The same without a word to the log, any thread: nothing, with the reason.
    static std::optional<std::string> readFile(const std::string& fullPath, std::size_t maxBytes,
                                               std::string& reason);

    // A descriptor for reading a regular file (the caller closes it), or -1 with
    // the reason. Opened without blocking, so a FIFO named like the file cannot
    // hang the game; only then is it checked to be a regular file.
    static int openRegularFile(const std::string& fullPath, std::string& reason);
    // The reason given for a folder, FIFO, socket or device.
    static constexpr const char* kNotARegularFile = "not a regular file";

  private:
    FileUtils() = default;
    std::string find(const std::string& filename) const;
    void reportOnce(const std::string& filename, const std::string& line) const;

    std::vector<std::string> m_searchPaths;
    // Names already logged as missing or refused.
    mutable std::set<std::string> m_reportedNames;
};

}  // namespace engine
