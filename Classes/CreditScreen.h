// The credits screen: the credits picture and a back button; the back key
// does the same as the button.
#pragma once

#include "engine/event.h"
#include "engine/scene.h"

namespace engine {
class Menu;
class MenuItem;
}  // namespace engine

class CreditScreen : public engine::Scene {
  public:
    CreditScreen();
    ~CreditScreen() override;
    const char* getClassName() const override { return "CreditScreen"; }

    void OnBackButton(engine::Ref* item);
    void onKeyPressed(engine::KeyCode key, engine::Event* event);
    void onKeyReleased(engine::KeyCode key, engine::Event* event);

  private:
    engine::MenuItem* m_backButton = nullptr;  // owned by m_menu
    engine::Menu* m_menu = nullptr;            // a child
};
