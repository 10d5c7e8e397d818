#include "LevelStarter.h"

#include "engine/log.h"

namespace LevelStarter {

bool startLevel(int level) {
    engine::log("level %d chosen; the game scene is not in this build yet", level);
    return false;
}

}  // namespace LevelStarter
