#include "LevelStarter.h"

#include "GameScene.h"
#include "engine/director.h"

namespace LevelStarter {

bool startLevel(int level) {
    auto* scene = new GameScene();
    engine::Director::getInstance()->replaceScene(scene, 0.0f);
    // Loaded before the scene is first drawn; its loop starts when the scene enters.
    scene->onLoadLevel(level);
    scene->release();
    return true;
}

}  // namespace LevelStarter
