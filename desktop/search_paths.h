// Where the program looks for its pictures, sounds, fonts and levels, and
// whether a folder given on the command line can be used at all.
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

enum class FolderUse {
    MustExist,     // --resources: read from, so it must be there
    MayBeCreated,  // --settings-dir: made on the first save when missing
};

// Why a folder named on the command line cannot be used, or "" when it can:
// too long, a loop of links, no search permission on it or on the way to it,
// not a folder. A settings folder that is missing, or that cannot be made
// because a file stands on the way, is not refused here: the settings store
// warns about it and the game plays on.
std::string folderProblem(const std::string& folder, FolderUse use);

// A path as it goes into a one-line message: very long ones are shortened.
std::string shownPath(const std::string& path);

}  // namespace desktop
