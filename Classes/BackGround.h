// The endless strip of background tiles behind the level, scrolling at 0.3 of
// the car's climb.
#pragma once

#include <string>
#include <vector>

#include "engine/actions.h"
#include "engine/scene.h"

namespace engine {
class Sprite;
}

class ScrollingLayer : public engine::Layer {
  public:
    static constexpr float kScrollRatio = 0.3f;

    ScrollingLayer();
    ~ScrollingLayer() override;
    const char* getClassName() const override { return "ScrollingLayer"; }

    void setOrigin(engine::Vec2 origin) { m_origin = origin; }
    // Call setOrigin() first: the origin is added as each tile is placed. With origin y 512 and
    // tiles 1024 high, the centres are 512, 1536 and 2560.
    void addSprite(const std::string& imageName);
    // Takes the movement since the last call, not a position: 10 points up moves the view 3.
    void UpdateCamera(engine::Vec2 movement);
    const std::vector<engine::Sprite*>& getTiles() const { return m_tiles; }
    engine::Vec2 getCameraPosition() const { return m_cameraPosition; }

  private:
    // With those three tiles, a viewY of 1024 sends the bottom one from 512 to 3584.
    void wrapTiles(float viewY);

    engine::RefPtr<engine::LookAtCamera> m_camera;
    std::vector<engine::Sprite*> m_tiles;  // children, bottom to top
    engine::Vec2 m_origin;
    engine::Vec2 m_cameraPosition;
    float m_scrollRatio = kScrollRatio;
    // Set by the first tile; later ones are spaced by it.
    engine::Size m_tileSize;
};

class BackGround : public engine::Layer {
  public:
    BackGround();
    ~BackGround() override;
    const char* getClassName() const override { return "BackGround"; }

    void UpdateCamera(engine::Vec2 movement);
    ScrollingLayer* getlastLayer() const { return m_strip; }

  private:
    // The constructor releases its own reference, so the child list keeps it alive.
    ScrollingLayer* m_strip = nullptr;  // a child
};
