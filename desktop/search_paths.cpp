#include "search_paths.h"

#include <SDL.h>

namespace desktop {

std::vector<std::string> resourceSearchPaths(const std::string& resourcesOption) {
    std::vector<std::string> paths;
    if (!resourcesOption.empty()) paths.push_back(resourcesOption);
    paths.emplace_back(WOBBITY_RESOURCES_DIR);
    if (char* base = SDL_GetBasePath()) {
        std::string beside = std::string(base) + "../Resources";
        if (beside != paths.back()) paths.push_back(std::move(beside));
        SDL_free(base);
    }
    return paths;
}

}  // namespace desktop
