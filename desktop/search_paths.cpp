#include "search_paths.h"

#include <SDL.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#ifndef WOBBITY_DATA_FROM_PROGRAM
#error \
    "WOBBITY_DATA_FROM_PROGRAM (the data folder relative to the program's folder) is set by desktop/CMakeLists.txt"
#endif

namespace desktop {

namespace {
constexpr std::size_t kLongestShownPath = 120;
}  // namespace

std::vector<std::string> resourceSearchPaths(const std::string& resourcesOption) {
    std::vector<std::string> paths;
    if (!resourcesOption.empty()) paths.push_back(resourcesOption);
    // A damaged copy of the tree must not be patched up by the built one behind it.
    const char* only = std::getenv("WOBBITY_RESOURCES_ONLY");
    if (!paths.empty() && only != nullptr && std::string(only) == "1") return paths;
    // The program's own folder, ending in '/', symbolic links resolved.
    char* base = SDL_GetBasePath();
    if (!base) return paths;
    const std::string programFolder = base;
    SDL_free(base);
    paths.push_back(programFolder + WOBBITY_DATA_FROM_PROGRAM);
    paths.push_back(programFolder + "../Resources");
    return paths;
}

std::string folderProblem(const std::string& folder, FolderUse use) {
    // Checked before the system is asked: every name under the folder is longer still.
    if (folder.size() >= PATH_MAX)
        return "the path is longer than " + std::to_string(PATH_MAX - 1) + " characters";
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        const int error = errno;
        if (use == FolderUse::MayBeCreated && (error == ENOENT || error == ENOTDIR)) return "";
        return error == ENOENT ? "no such folder" : std::strerror(error);
    }
    if (!S_ISDIR(info.st_mode)) return "not a folder";
    // Looking anything up inside needs search permission on the folder itself.
    const std::string inside = folder + "/.";
    if (::stat(inside.c_str(), &info) != 0) return std::strerror(errno);
    return "";
}

std::string shownPath(const std::string& path) {
    if (path.size() <= kLongestShownPath) return path;
    return path.substr(0, kLongestShownPath / 2) + "..." + path.substr(path.size() - kLongestShownPath / 4) +
           " (" + std::to_string(path.size()) + " characters)";
}

}  // namespace desktop
