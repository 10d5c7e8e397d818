// Where the program looks for its pictures, sounds, fonts and levels.
#pragma once

#include <string>
#include <vector>

namespace desktop {

// The folder given with --resources (if any) first, so a level maker's new
// file wins; then the folders found from the program's own location: the
// installed data folder (`<prefix>/share/wobbity` beside `<prefix>/bin`) and
// `Resources` beside the program's folder (the build tree, where the program
// is `<build>/desktop/wobbity`, or a copied build). No path of the build
// machine is compiled in, so an installed or moved program finds its own
// files. With the environment variable WOBBITY_RESOURCES_ONLY=1 and a
// --resources folder, that folder is the only one (tests that damage a copy
// of the tree).
std::vector<std::string> resourceSearchPaths(const std::string& resourcesOption);

}  // namespace desktop
