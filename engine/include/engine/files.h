// File utilities: where assets are found, and reading them whole.
//
// Assets are named by relative paths ("GAMEPLAY/PathLeft.png"); the search
// paths are tried in order and the first existing file wins. Names that try to
// leave the search path (absolute paths, "..") are refused. Not a general file
// system layer: the settings store keeps its own file.
#pragma once

#include <optional>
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

    // Full path of an asset, or "" (with one log line naming it) when no search
    // path holds it. An absolute path that exists is returned as is.
    std::string fullPathForFilename(const std::string& filename) const;
    bool isFileExist(const std::string& filename) const;

    // The whole file, or nothing when it cannot be read or is larger than maxBytes.
    static std::optional<std::string> readFile(const std::string& fullPath,
                                               std::size_t maxBytes = 16u << 20);

private:
    FileUtils() = default;
    std::string find(const std::string& filename) const;

    std::vector<std::string> m_searchPaths;
};

}  // namespace engine
