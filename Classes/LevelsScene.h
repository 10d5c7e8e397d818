// The level selection: fifteen level buttons, the unlocked ones with their
// number, and a home button. Levels 1 to the stored "Level" can be started.
#pragma once

#include <vector>

#include "engine/event.h"
#include "engine/scene.h"

namespace engine {
class MenuItem;
class Sprite;
}  // namespace engine
class SlidingMenuGrid;
class LevelsLayer;

class LevelsScene : public engine::Scene {
  public:
    LevelsScene();
    ~LevelsScene() override;
    const char* getClassName() const override { return "LevelsScene"; }
    LevelsLayer* getLevelsLayer() const { return m_levelsLayer; }

  private:
    LevelsLayer* m_levelsLayer = nullptr;  // the only child
};

class LevelsLayer : public engine::Layer {
  public:
    static constexpr int kLevelCount = 15;

    LevelsLayer();
    ~LevelsLayer() override;
    const char* getClassName() const override { return "LevelsLayer"; }

    // The grid appears once the fade from the menu is over.
    void onEnterTransitionDidFinish() override;
    void onKeyPressed(engine::KeyCode key, engine::Event* event);
    void onKeyReleased(engine::KeyCode key, engine::Event* event);

    void onLoadLevel(engine::Ref* item);
    void onMenu(engine::Ref* item);

    SlidingMenuGrid* getGrid() const { return m_grid; }

  private:
    void buildGrid();

    engine::Sprite* m_background = nullptr;  // a child
    SlidingMenuGrid* m_grid = nullptr;       // a child once built
    std::vector<engine::RefPtr<engine::MenuItem>> m_levelItems;
};
