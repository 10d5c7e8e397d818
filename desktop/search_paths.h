// Where the program looks for its pictures, sounds, fonts and levels.
#pragma once

#include <string>
#include <vector>

namespace desktop {

// The folder given with --resources (if any) first, so a level maker's new
// file wins; then the resources tree of the build; then "Resources" beside
// the program's folder (an installed or copied build). With the environment
// variable WOBBITY_RESOURCES_ONLY=1 and a --resources folder, that folder is
// the only one (tests that damage a copy of the tree).
std::vector<std::string> resourceSearchPaths(const std::string& resourcesOption);

}  // namespace desktop
