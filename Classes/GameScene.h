// The scene a level is played in: the scrolling background, the game layer
// and, on top, the HUD layer with the HUD menu, the countdown and the pop-ups.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/base.h"
#include "engine/scene.h"
#include "engine/texture.h"

class BackGround;
class GameLayer;

// Carries what stays fixed on the screen; claims no touch of its own.
class HudLayer : public engine::Layer {
  public:
    HudLayer();
    ~HudLayer() override;
    const char* getClassName() const override { return "HudLayer"; }

  protected:
    // It draws nothing of its own: while its buttons, hearts and pop-ups stay
    // as they are, it gives the quads of its last visit again.
    bool hasReportedDrawing() const override { return true; }
};

class GameScene : public engine::Scene {
  public:
    GameScene();
    ~GameScene() override;
    const char* getClassName() const override { return "GameScene"; }

    void onLoadLevel(int levelNumber);
    // The car's movement over the previous frame, for the background.
    void updateCamera(engine::Vec2 movement);

    GameLayer* getGameLayer() const { return m_gameLayer; }
    BackGround* getBackGround() const { return m_backGround; }
    HudLayer* getHudLayer() const { return m_hudLayer; }

  private:
    // Makes the texture of the next pop-up picture whose decode is done, one a
    // frame, then lays out the pop-ups' button words, one a frame.
    void loadNextPopupPicture();

    // The pop-ups' pictures, held from the countdown on so the frame that
    // ends a level only lays them out.
    std::vector<engine::RefPtr<engine::Texture>> m_popupPictures;
    std::size_t m_nextPopupPicture = 0;
    std::size_t m_nextButtonWords = 0;
    GameLayer* m_gameLayer = nullptr;    // a child
    BackGround* m_backGround = nullptr;  // a child
    HudLayer* m_hudLayer = nullptr;      // a child
};
