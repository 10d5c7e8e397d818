/*
 * Keeps a plain pointer to the latest finish line, while the game layer holds the sprite as its
 * child. The layer must outlive this object as long as a line is set, because the destructor calls
 * it to take the picture off.
 */
#include "LevelEnd.h"

#include <limits>

#include "GameLayer.h"
#include "engine/sprite.h"

using namespace engine;

LevelEnd::~LevelEnd() {
    removeEndSprite();
}

void LevelEnd::createEndSprite(Vec2 position) {
    // An earlier line stays on the layer; only the latest counts.
    m_finishingLine = Sprite::create("LEVELCOMPLETE/FinishingLine.png");
    m_finishingLine->setPosition(position);
    m_gameLayer->addChild(m_finishingLine);
}

Vec2 LevelEnd::getEndSpritePosition() const {
    if (!m_finishingLine) return {0.0f, std::numeric_limits<float>::max()};
    return m_finishingLine->getPosition();
}

void LevelEnd::removeEndSprite() {
    if (!m_finishingLine) return;
    m_gameLayer->removeChild(m_finishingLine, true);
    // Cleared because the layer may have freed the sprite; a second call then returns at once.
    m_finishingLine = nullptr;
}
