#include "BackGround.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/log.h"
#include "engine/sprite.h"

using namespace engine;

ScrollingLayer::ScrollingLayer() : m_camera(LookAtCamera::create()) {
    m_camera->bindTo(this);
}

ScrollingLayer::~ScrollingLayer() {
    m_camera->unbind();
    for (Sprite* tile : m_tiles) removeChild(tile, true);
    m_tiles.clear();
}

void ScrollingLayer::addSprite(const std::string& imageName) {
    Sprite* tile = Sprite::create(imageName);
    const Size size = tile->getContentSize();
    if (m_tileSize == Size()) m_tileSize = size;
    // Picture sizes come from files: a missing or odd one is reported, not asserted.
    if (size != m_tileSize) logWarning("Sprite content size do not Match with rest");
    tile->setPosition(m_origin + Vec2(0.0f, m_tileSize.height * static_cast<float>(m_tiles.size())));
    m_tiles.push_back(tile);
    addChild(tile);
}

void ScrollingLayer::UpdateCamera(Vec2 movement) {
    const std::size_t n = m_tiles.size();
    ENGINE_ASSERT(n >= 2,
                  "UpdateCamera cannot be invoked for Scrolling layer without minimum of two sprites");
    if (n < 2) return;
    const Vec2 now = m_cameraPosition + movement * m_scrollRatio;
    wrapTiles(now.y);
    m_camera->setCenter({0.0f, now.y, 0.0f});
    m_camera->setEye({0.0f, now.y, 1.0f});
    m_cameraPosition = now;
}

// However far the view went this frame (a subway, a booster), the tiles follow it
// at once, up or down, so that the view always lies in the band of the bottom two.
void ScrollingLayer::wrapTiles(float viewY) {
    // Tiles without a picture have no height: there is nothing to wrap.
    if (!std::isfinite(viewY) || !(m_tileSize.height > 0.0f)) return;
    const std::size_t n = m_tiles.size();
    const float h = m_tileSize.height;
    const float span = h * static_cast<float>(n);
    const float firstEdge = m_tiles[0]->getPositionY() - h / 2.0f;
    if (std::fabs(viewY - firstEdge) > span) {
        // Past the whole strip: lay it again from the tile the view is in.
        const float bottom = firstEdge + std::floor((viewY - firstEdge) / h) * h + h / 2.0f;
        for (std::size_t i = 0; i < n; ++i) m_tiles[i]->setPositionY(bottom + h * static_cast<float>(i));
    }
    for (std::size_t i = 0; i < n && viewY >= m_tiles[1]->getPositionY() - h / 2.0f; ++i) {
        std::printf("\n Crossed Second Imag");
        Sprite* bottom = m_tiles.front();
        bottom->setPositionY(bottom->getPositionY() + span);
        std::rotate(m_tiles.begin(), m_tiles.begin() + 1, m_tiles.end());  // bottom goes to the back
    }
    for (std::size_t i = 0; i < n && viewY < m_tiles[0]->getPositionY() - h / 2.0f; ++i) {
        std::printf("\n Crossed First Imag");
        Sprite* top = m_tiles.back();
        top->setPositionY(top->getPositionY() - span);
        std::rotate(m_tiles.rbegin(), m_tiles.rbegin() + 1, m_tiles.rend());  // top goes to the front
    }
}

BackGround::BackGround() {
    m_strip = new ScrollingLayer();
    addChild(m_strip);
    m_strip->release();
    m_strip->setOrigin({384.0f, 512.0f});
    for (int i = 0; i < 3; ++i) m_strip->addSprite("GAMEPLAY/Bg512.jpg");
}

BackGround::~BackGround() {
    if (m_strip) removeChild(m_strip, true);
    m_strip = nullptr;
}

void BackGround::UpdateCamera(Vec2 movement) {
    m_strip->UpdateCamera(movement);
}
