// Sprite: one picture on screen.
//
// A sprite shows a texture (or part of it) at its content size, with
// horizontal and vertical mirroring, opacity and a colour tint. The default
// anchor is the centre. Not an animation: frames are changed by setTexture.
#pragma once

#include <cstdint>
#include <string>
#include <typeinfo>

#include "engine/backend.h"
#include "engine/base.h"
#include "engine/draw.h"
#include "engine/node.h"
#include "engine/texture.h"

namespace engine {

class Sprite : public Node {
  public:
    // A sprite of a picture file; an empty sprite (with one log line) when the
    // file is missing, so a screen still builds.
    static Sprite* create(const std::string& filename);
    static Sprite* createWithTexture(Texture* texture);
    static Sprite* createWithTexture(Texture* texture, const Rect& rectInPixels);
    static Sprite* create();
    const char* getClassName() const override { return "Sprite"; }

    // Shows another picture; the content size becomes the new picture's size.
    void setTexture(const std::string& filename);
    void setTexture(Texture* texture);
    void setTextureRect(const Rect& rectInPixels);
    Texture* getTexture() const { return m_texture.get(); }
    const Rect& getTextureRect() const { return m_textureRect; }

    void setFlippedX(bool flipped) {
        if (flipped == m_flippedX) return;
        m_flippedX = flipped;
        markDrawingChanged();
    }
    bool isFlippedX() const { return m_flippedX; }
    void setFlippedY(bool flipped) {
        if (flipped == m_flippedY) return;
        m_flippedY = flipped;
        markDrawingChanged();
    }
    bool isFlippedY() const { return m_flippedY; }

    // Without children, a sprite keeps its quad in its parent's coordinates
    // and places it with the parent's transform: a scrolling layer's pictures
    // are not worked out again every frame.
    void visit(DrawContext& context, const AffineTransform& parentTransform, std::uint8_t parentOpacity,
               Color3B parentColor) override;
    void draw(DrawContext& context, const AffineTransform& transform, std::uint8_t opacity,
              Color3B color) override;
    // The visit of a visible plain sprite without children in view
    // (isPlainSpriteLeaf), for its parent's loop: the quad it keeps, placed
    // while nothing in it changed and the parent hands the same opacity and
    // colour; otherwise its visit.
    void placeAsLeaf(DrawContext& context, const AffineTransform& parentTransform, std::uint8_t parentOpacity,
                     Color3B parentColor) {
        const KeptQuad& kept = m_kept;
        if (kept.valid && !isDrawingChanged() && context.isReuseAllowed() &&
            kept.parentOpacity == parentOpacity && kept.parentColor == parentColor) {
            if (kept.drawn) context.addQuad(kept.quad, parentTransform);
            return;
        }
        visit(context, parentTransform, parentOpacity, parentColor);
    }

    // Whether placeAsLeaf would place the kept quad, unchanged, for this
    // opacity and colour; `quad` is then that quad, or null when the sprite draws nothing.
    bool keptQuadFor(std::uint8_t parentOpacity, Color3B parentColor, const Quad*& quad) const {
        const KeptQuad& kept = m_kept;
        if (!kept.valid || isDrawingChanged() || kept.parentOpacity != parentOpacity ||
            !(kept.parentColor == parentColor))
            return false;
        quad = kept.drawn ? &kept.quad : nullptr;
        return true;
    }

  protected:
    bool hasReportedDrawing() const override;
    Sprite();

  private:
    // The quad this sprite draws through `transform`; false when it draws nothing.
    bool quadOf(Quad& quad, const AffineTransform& transform, std::uint8_t opacity, Color3B color) const;
    // The quad in the parent's coordinates, for the parent's opacity and colour.
    bool quadInParent(Quad& quad, std::uint8_t parentOpacity, Color3B parentColor) const;
    // A subclass may draw its own way: it is visited as any node.
    bool keepsQuadInParent() {
        if (m_plainSprite < 0) {
            m_plainSprite = typeid(*this) == typeid(Sprite) ? 1 : 0;
            if (m_plainSprite) setPlainSprite();
        }
        return m_plainSprite != 0;
    }

    RefPtr<Texture> m_texture;
    Rect m_textureRect;
    bool m_flippedX = false;
    bool m_flippedY = false;
    std::int8_t m_plainSprite = -1;  // keepsQuadInParent(), asked once; -1 not yet
    // The quad of the last visit as a leaf, in the parent's coordinates, and what it was made for.
    struct KeptQuad {
        std::uint8_t parentOpacity = 0;  // what the parent's loop compares first
        Color3B parentColor;
        bool valid = false;
        bool drawn = false;
        Quad quad;
    };
    KeptQuad m_kept;
};

}  // namespace engine
