// The help screen: one full-screen instruction picture; a tap on it goes back
// to the main menu. The back key does nothing here.
#pragma once

#include "engine/scene.h"

namespace engine {
class Menu;
}

class HelpScene : public engine::Scene {
  public:
    HelpScene();
    ~HelpScene() override;
    const char* getClassName() const override { return "HelpScene"; }

    void addMenuButton();
    void onMenu(engine::Ref* item);

  private:
    engine::Menu* m_menu = nullptr;  // a child
};
