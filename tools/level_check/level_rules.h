// The rules a level file must keep beyond being readable: every asset well
// formed, one finish line, and the links the obstacle manager makes by list
// order (a subway exit right after its entrance, a monster eye right after
// the dormant obstacle it wakes, a colour matrix right after the five).
#pragma once

#include <string>
#include <vector>

namespace levelcheck {

struct LevelAsset {
    std::string assetType;  // "Wall", "Obstacle" or "EndLine"
    float x = 0.0f;         // level units
    float y = 0.0f;
    int type = 0;
    std::string typeText;  // "Type" as written
    int flip = 0;
    int line = 0;
};

struct LevelFile {
    std::vector<LevelAsset> assets;
    std::vector<std::string> problems;  // "line 12: ..." for every rule broken
};

// Reads and checks a level file by its full path.
LevelFile readLevelFile(const std::string& path);

}  // namespace levelcheck
