// Labels: text on screen, from a TrueType font or from a glyph picture.
//
// A TTF or system-font label hands its text to the backend once per change
// of text, font, size, text box or alignment and draws the rendered picture
// as one quad tinted by its colour (a shadow is the same picture drawn first,
// offset, in the shadow colour). Its content size is the backend's real text
// layout, or the text box when one is given. A character-map label draws one
// cell of a glyph picture per character: fixed cells, the first standing for
// startCharMap and each next one for the next character code; its size is
// (characters x cell width) by cell height. A character the picture has no
// cell for keeps its place and is drawn blank, so the width never depends on
// the text's content, only on its length. Not a rich-text layout: one font,
// one colour per label.
#pragma once

#include <string>

#include "engine/backend.h"
#include "engine/base.h"
#include "engine/geometry.h"
#include "engine/node.h"
#include "engine/texture.h"

namespace engine {

class Label : public Node {
  public:
    // fontFile is an asset name ("fonts/arial.ttf") or a full path; a missing
    // font falls back to the backend's default sans (the missing name is logged).
    static Label* createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                                Size dimensions = Size(), TextHAlign hAlign = TextHAlign::Left,
                                TextVAlign vAlign = TextVAlign::Top);
    // fontName names a font file when one is found by that name; otherwise
    // the backend's default sans is used.
    static Label* createWithSystemFont(const std::string& text, const std::string& fontName, float fontSize,
                                       Size dimensions = Size(), TextHAlign hAlign = TextHAlign::Left,
                                       TextVAlign vAlign = TextVAlign::Top);
    // Cells of itemWidth x itemHeight pixels, read left to right, then row by row.
    static Label* createWithCharMap(const std::string& pngFile, int itemWidth, int itemHeight,
                                    int startCharMap);
    ~Label() override;
    const char* getClassName() const override { return "Label"; }

    void setString(const std::string& text);
    const std::string& getString() const { return m_text; }
    std::size_t getStringLength() const { return m_text.size(); }

    // Multiplies the node colour; white by default.
    void setTextColor(Color4B color) {
        m_textColor = color;
        markDrawingChanged();
    }
    Color4B getTextColor() const { return m_textColor; }

    // The shadow of TTF labels; blur is accepted and not drawn (no blurred text here).
    void enableShadow(Color4B color = {0, 0, 0, 128}, Vec2 offset = {2.0f, -2.0f}, int blurRadius = 0);
    void disableShadow() {
        m_shadowEnabled = false;
        markDrawingChanged();
    }
    bool isShadowEnabled() const { return m_shadowEnabled; }
    Color4B getShadowColor() const { return m_shadowColor; }
    Vec2 getShadowOffset() const { return m_shadowOffset; }

    // The text box of TTF labels: text wraps at its width and is aligned inside
    // it; 0 x 0 means no box (the label is as large as its text).
    void setDimensions(float width, float height);
    Size getDimensions() const { return m_dimensions; }
    void setAlignment(TextHAlign hAlign, TextVAlign vAlign);
    void setHorizontalAlignment(TextHAlign hAlign) { setAlignment(hAlign, m_vAlign); }
    void setVerticalAlignment(TextVAlign vAlign) { setAlignment(m_hAlign, vAlign); }
    TextHAlign getHorizontalAlignment() const { return m_hAlign; }
    TextVAlign getVerticalAlignment() const { return m_vAlign; }

    void setFontSize(float size);
    float getFontSize() const { return m_fontSize; }
    bool isCharMap() const { return m_kind == Kind::CharMap; }

    void draw(DrawContext& context, const AffineTransform& transform, std::uint8_t opacity,
              Color3B color) override;

  protected:
    bool hasReportedDrawing() const override;
    Label();

  private:
    enum class Kind { Font, CharMap };

    static Label* createWithFontPath(const std::string& text, const std::string& fontPath, float fontSize,
                                     Size dimensions, TextHAlign hAlign, TextVAlign vAlign);

    void relayout();
    void renderText();
    void drawText(DrawContext& context, const AffineTransform& transform, std::uint8_t opacity,
                  Color3B color) const;
    void drawCharMap(DrawContext& context, const AffineTransform& transform, Color4B tint) const;

    Kind m_kind = Kind::Font;
    std::string m_text;
    Color4B m_textColor = Color4B::kWhite;

    // TTF and system fonts.
    std::string m_fontPath;  // full path, or "" for the default sans
    float m_fontSize = 12.0f;
    Size m_dimensions;
    TextHAlign m_hAlign = TextHAlign::Left;
    TextVAlign m_vAlign = TextVAlign::Top;
    bool m_shadowEnabled = false;
    Color4B m_shadowColor{0, 0, 0, 128};
    Vec2 m_shadowOffset{2.0f, -2.0f};
    TextRequest m_renderedRequest;  // what m_textTexture shows
    bool m_hasRendered = false;
    RefPtr<Texture> m_textTexture;

    // Character maps.
    RefPtr<Texture> m_atlas;
    int m_itemWidth = 0;
    int m_itemHeight = 0;
    int m_startChar = 0;
};

}  // namespace engine
