#include "engine/sprite.h"

#include <typeinfo>

#include "engine/director.h"
#include "engine/draw.h"

namespace engine {

Sprite::Sprite() {
    setAnchorPoint({0.5f, 0.5f});
    setDrawsWithinContentRect(true);
}

Sprite* Sprite::create() {
    return autoreleased(new Sprite());
}

Sprite* Sprite::create(const std::string& filename) {
    Sprite* sprite = create();
    sprite->setTexture(filename);
    return sprite;
}

Sprite* Sprite::createWithTexture(Texture* texture) {
    Sprite* sprite = create();
    sprite->setTexture(texture);
    return sprite;
}

Sprite* Sprite::createWithTexture(Texture* texture, const Rect& rectInPixels) {
    Sprite* sprite = create();
    sprite->setTexture(texture);
    sprite->setTextureRect(rectInPixels);
    return sprite;
}

void Sprite::setTexture(const std::string& filename) {
    setTexture(Director::getInstance()->getTextureCache().addImage(filename));
}

void Sprite::setTexture(Texture* texture) {
    m_texture = texture;
    const Size size = texture ? texture->getSize() : Size();
    m_textureRect = {0.0f, 0.0f, size.width, size.height};
    setContentSize(size);
    markDrawingChanged();
}

void Sprite::setTextureRect(const Rect& rectInPixels) {
    m_textureRect = rectInPixels;
    setContentSize(rectInPixels.size);
    markDrawingChanged();
}

void Sprite::draw(DrawContext& context, const AffineTransform& transform, std::uint8_t opacity,
                  Color3B color) {
    if (!m_texture || opacity == 0) return;
    const float w = m_texture->getWidth(), h = m_texture->getHeight();
    if (w <= 0.0f || h <= 0.0f) return;
    float u0 = m_textureRect.getMinX() / w, u1 = m_textureRect.getMaxX() / w;
    float v0 = m_textureRect.getMinY() / h, v1 = m_textureRect.getMaxY() / h;
    if (m_flippedX) std::swap(u0, u1);
    if (m_flippedY) std::swap(v0, v1);
    const Size size = getContentSize();
    context.addTexturedRect(m_texture->getId(), transform, {0.0f, 0.0f, size.width, size.height}, u0, v0, u1,
                            v1, {color.r, color.g, color.b, opacity});
}

// Its own class only: a subclass may draw from state of its own.
bool Sprite::hasReportedDrawing() const {
    return typeid(*this) == typeid(Sprite);
}

}  // namespace engine
