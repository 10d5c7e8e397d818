// The first screen: "loading.png" on near black for five seconds, then the
// launch advertisement (from the second launch on) and a fade to the main menu.
#pragma once

#include "engine/scene.h"

class LoadingLayer;

class LoadingScene : public engine::Scene {
  public:
    LoadingScene();
    ~LoadingScene() override;
    const char* getClassName() const override { return "LoadingScene"; }

  private:
    LoadingLayer* m_loadingLayer = nullptr;  // a child of the scene
};

class LoadingLayer : public engine::Layer {
  public:
    LoadingLayer();
    ~LoadingLayer() override;
    const char* getClassName() const override { return "LoadingLayer"; }

    // Run once by the layer's own delayed call.
    void LoadGame();
};
