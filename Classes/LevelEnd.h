// The finish line: a picture where the level file puts it. The car finishes
// once it is 106.67 points below it; there is no body.
#pragma once

#include "engine/base.h"
#include "engine/geometry.h"

namespace engine {
class Sprite;
}
class GameLayer;

class LevelEnd : public engine::Ref {
  public:
    explicit LevelEnd(GameLayer* gameLayer) : m_gameLayer(gameLayer) {}
    ~LevelEnd() override;

    void createEndSprite(engine::Vec2 position);
    // Without a finish line the position is out of reach, so the level never ends by it.
    engine::Vec2 getEndSpritePosition() const;
    engine::Sprite* getFinishingLineSprite() const { return m_finishingLine; }
    // Takes the picture off the game layer and forgets it.
    void removeEndSprite();

  private:
    engine::Sprite* m_finishingLine = nullptr;  // a child of the game layer
    GameLayer* m_gameLayer;                     // not owned
};
