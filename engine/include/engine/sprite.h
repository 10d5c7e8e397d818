// Sprite: one picture on screen.
//
// A sprite shows a texture (or part of it) at its content size, with
// horizontal and vertical mirroring, opacity and a colour tint. The default
// anchor is the centre. Not an animation: frames are changed by setTexture.
#pragma once

#include <string>

#include "engine/base.h"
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

    void draw(DrawContext& context, const AffineTransform& transform, std::uint8_t opacity,
              Color3B color) override;

  protected:
    bool hasReportedDrawing() const override;
    Sprite();

  private:
    RefPtr<Texture> m_texture;
    Rect m_textureRect;
    bool m_flippedX = false;
    bool m_flippedY = false;
};

}  // namespace engine
