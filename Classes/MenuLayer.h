// The main menu: Play, high scores, help, credits, the music and sound
// switches and the settings button that opens the audio-consent panel. The
// back key asks the host to confirm quitting, or closes the panel.
#pragma once

#include "engine/event.h"
#include "engine/scene.h"

namespace engine {
class Menu;
}
class SonivexView;

class MenuLayer : public engine::Scene {
  public:
    MenuLayer();
    ~MenuLayer() override;
    const char* getClassName() const override { return "MenuLayer"; }

    void addMenuButtons();
    void onPlay(engine::Ref* item);
    void onHighScore(engine::Ref* item);
    void onHelp(engine::Ref* item);
    void OnCreditScreen(engine::Ref* item);
    void onSettingsBtnClicked(engine::Ref* item);
    void onMusic(engine::Ref* item);
    void onSound(engine::Ref* item);
    // Closes the consent panel and enables the menu again.
    void EnableButtons();
    void onKeyPressed(engine::KeyCode key, engine::Event* event);
    void onKeyReleased(engine::KeyCode key, engine::Event* event);

    bool isPanelOpen() const { return m_isPanelOpen; }
    SonivexView* getSonivexView() const { return m_sonivexView; }
    engine::Menu* getMenu() const { return m_menu; }

  private:
    void showSwitch(int onTag, int offTag, bool on);

    SonivexView* m_sonivexView = nullptr;  // a child while the panel is open
    bool m_isPanelOpen = false;
    engine::Menu* m_menu = nullptr;  // a child
};

// The scene every other screen creates to come back to the main menu.
class MenuScene : public engine::Scene {
  public:
    MenuScene();
    ~MenuScene() override;
    const char* getClassName() const override { return "MenuScene"; }
    MenuLayer* getMenuLayer() const { return m_menuLayer; }

  private:
    MenuLayer* m_menuLayer = nullptr;  // the only child
};
