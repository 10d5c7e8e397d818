#include "search_paths.h"

#include <SDL.h>

#include <cstdlib>

namespace desktop {

std::vector<std::string> resourceSearchPaths(const std::string& resourcesOption) {
    std::vector<std::string> paths;
    if (!resourcesOption.empty()) paths.push_back(resourcesOption);
    // A damaged copy of the tree must not be patched up by the built one behind it.
    const char* only = std::getenv("WOBBITY_RESOURCES_ONLY");
    if (!paths.empty() && only != nullptr && std::string(only) == "1") return paths;
    paths.emplace_back(WOBBITY_RESOURCES_DIR);
    if (char* base = SDL_GetBasePath()) {
        std::string beside = std::string(base) + "../Resources";
        if (beside != paths.back()) paths.push_back(std::move(beside));
        SDL_free(base);
    }
    return paths;
}

}  // namespace desktop
