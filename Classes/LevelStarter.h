// Starts a level from the level selection: a new game scene, shown at once,
// with the level loaded before it is first drawn.
#pragma once

namespace LevelStarter {

bool startLevel(int level);

}  // namespace LevelStarter
