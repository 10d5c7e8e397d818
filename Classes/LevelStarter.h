// Starts a level from the level selection: a new game scene, shown at once,
// with the level loaded before it is first drawn.
#pragma once

namespace LevelStarter {

// Returns false while the game scene is not part of this build.
bool startLevel(int level);

}  // namespace LevelStarter
