#include "search_paths.h"

#include <SDL.h>

#include <cstdlib>

#ifndef WOBBITY_DATA_FROM_PROGRAM
#error \
    "WOBBITY_DATA_FROM_PROGRAM (the data folder relative to the program's folder) is set by desktop/CMakeLists.txt"
#endif

namespace desktop {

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

}  // namespace desktop
