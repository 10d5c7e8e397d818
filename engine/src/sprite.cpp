/*
 * Turns a region of a texture, with its flips, opacity and colour, into one textured quad. The
 * texture and region setters also resize the node and mark its drawing as changed. In visit, a
 * sprite without children may take a short path that keeps its quad, in the parent's space, from
 * one pass to the next, while draw builds a quad afresh from the transform it is given. Both ways
 * meet in quadOf, which decides whether there is anything to show.
 */
#include "engine/sprite.h"

#include <typeinfo>
#include <utility>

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
    // Has to follow setTexture, which resets the region to the whole texture.
    sprite->setTextureRect(rectInPixels);
    return sprite;
}

void Sprite::setTexture(const std::string& filename) {
    setTexture(Director::getInstance()->getTextureCache().addImage(filename));
}

// Null is accepted: region and content size fall back to a default Size, and quadOf then yields
// nothing.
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

void Sprite::visit(DrawContext& context, const AffineTransform& parentTransform, std::uint8_t parentOpacity,
                   Color3B parentColor) {
    if (getChildrenCount() != 0 || !keepsQuadInParent()) {
        Node::visit(context, parentTransform, parentOpacity, parentColor);
        return;
    }
    if (!isVisible()) return;
    if (!context.isReuseAllowed()) {
        // A full walk works the quad out afresh, the same way, and keeps nothing.
        Quad quad;
        if (quadInParent(quad, parentOpacity, parentColor)) context.addQuad(quad, parentTransform);
        return;
    }
    KeptQuad& kept = m_kept;
    // The parent's transform is applied only when the quad is added, so a parent that moves needs
    // no rebuild; its opacity and colour are baked in and must match. takeDrawingChanged stands
    // first so that short-circuiting cannot skip it.
    if (takeDrawingChanged() || !kept.valid || kept.parentOpacity != parentOpacity ||
        !(kept.parentColor == parentColor)) {
        kept.drawn = quadInParent(kept.quad, parentOpacity, parentColor);
        kept.parentOpacity = parentOpacity;
        kept.parentColor = parentColor;
        kept.valid = true;
    }
    if (kept.drawn) context.addQuad(kept.quad, parentTransform);
}

bool Sprite::quadInParent(Quad& quad, std::uint8_t parentOpacity, Color3B parentColor) const {
    return quadOf(quad, getNodeToParentTransform(), scaledOpacity(getOpacity(), parentOpacity),
                  tintedColor(getColor(), parentColor));
}

void Sprite::draw(DrawContext& context, const AffineTransform& transform, std::uint8_t opacity,
                  Color3B color) {
    Quad quad;
    if (quadOf(quad, transform, opacity, color)) context.list().quads.push_back(quad);
}

bool Sprite::quadOf(Quad& quad, const AffineTransform& transform, std::uint8_t opacity, Color3B color) const {
    if (!m_texture || opacity == 0) return false;
    const float w = m_texture->getWidth(), h = m_texture->getHeight();
    if (w <= 0.0f || h <= 0.0f) return false;
    // Texture coordinates are fractions of the full texture: in one 256 pixels wide, a region from
    // x 64 to 128 gives u0 = 0.25 and u1 = 0.5, and a horizontal flip swaps them.
    float u0 = m_textureRect.getMinX() / w, u1 = m_textureRect.getMaxX() / w;
    float v0 = m_textureRect.getMinY() / h, v1 = m_textureRect.getMaxY() / h;
    if (m_flippedX) std::swap(u0, u1);
    if (m_flippedY) std::swap(v0, v1);
    // The corners come from the content size, not the region, so a content size set afterwards
    // stretches the same pixels.
    const Size size = getContentSize();
    quad = texturedQuad(m_texture->getId(), transform, {0.0f, 0.0f, size.width, size.height}, u0, v0, u1, v1,
                        {color.r, color.g, color.b, opacity});
    return true;
}

// Its own class only: a subclass may draw from state of its own.
bool Sprite::hasReportedDrawing() const {
    return typeid(*this) == typeid(Sprite);
}

}  // namespace engine
