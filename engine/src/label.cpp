/*
 * Shows text either from one texture the backend renders for the whole string or from an atlas
 * picture cut into equal cells, as m_kind says. The create functions fill in the fields and then
 * call relayout, as do the setters that affect layout. relayout settles the content size and, for
 * font text, asks the backend for a new texture when the request differs from the last one
 * rendered. Drawing does no layout of its own: it places quads from the texture or atlas already
 * held, tinted with the text colour, node colour and opacity.
 */
#include "engine/label.h"

#include <typeinfo>

#include "engine/director.h"
#include "engine/draw.h"
#include "engine/files.h"
#include "engine/log.h"

namespace engine {

namespace {
bool sameRequest(const TextRequest& a, const TextRequest& b) {
    return a.fontPath == b.fontPath && a.fontSize == b.fontSize && a.text == b.text &&
           a.boxWidth == b.boxWidth && a.boxHeight == b.boxHeight && a.hAlign == b.hAlign &&
           a.vAlign == b.vAlign;
}

// Treats factor as a fraction of 255 and rounds down: 255 leaves the value as it is, 0 gives 0,
// and 200 with 128 gives 25600 / 255 = 100. The product is worked out as unsigned, so it cannot
// overflow eight bits before the division.
std::uint8_t scaled(std::uint8_t value, std::uint8_t factor) {
    return static_cast<std::uint8_t>(unsigned{value} * factor / 255u);
}

Color4B multiply(Color4B tint, Color3B color, std::uint8_t opacity) {
    return {scaled(tint.r, color.r), scaled(tint.g, color.g), scaled(tint.b, color.b),
            scaled(tint.a, opacity)};
}

// Takes over the creator's reference of a texture made here.
RefPtr<Texture> adopt(Texture* texture) {
    // The handle takes its own reference before the creator's is released; in the other order the
    // count could reach zero and destroy the texture.
    RefPtr<Texture> handle(texture);
    texture->release();
    return handle;
}
}  // namespace

Label::Label() {
    setAnchorPoint({0.5f, 0.5f});
}

Label::~Label() = default;

Label* Label::createWithFontPath(const std::string& text, const std::string& fontPath, float fontSize,
                                 Size dimensions, TextHAlign hAlign, TextVAlign vAlign) {
    // The fields are set directly, not through the setters, so that the single relayout at the end
    // sends one request to the backend instead of one per field.
    auto* label = autoreleased(new Label());
    label->m_fontPath = fontPath;
    label->m_text = text;
    label->m_fontSize = fontSize;
    label->m_dimensions = dimensions;
    label->m_hAlign = hAlign;
    label->m_vAlign = vAlign;
    label->relayout();
    return label;
}

Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                            Size dimensions, TextHAlign hAlign, TextVAlign vAlign) {
    // "" when missing (the file utilities log the name): the backend's default sans.
    const std::string path = FileUtils::getInstance()->fullPathForFilename(fontFile);
    return createWithFontPath(text, path, fontSize, dimensions, hAlign, vAlign);
}

Label* Label::createWithSystemFont(const std::string& text, const std::string& fontName, float fontSize,
                                   Size dimensions, TextHAlign hAlign, TextVAlign vAlign) {
    FileUtils* files = FileUtils::getInstance();
    // Asking first keeps a plain font name, which is no file, from being logged as missing; it
    // becomes an empty path, as a missing file does in createWithTTF.
    const std::string path = files->isFileExist(fontName) ? files->fullPathForFilename(fontName) : "";
    return createWithFontPath(text, path, fontSize, dimensions, hAlign, vAlign);
}

Label* Label::createWithCharMap(const std::string& pngFile, int itemWidth, int itemHeight, int startCharMap) {
    auto* label = autoreleased(new Label());
    label->m_kind = Kind::CharMap;
    label->m_atlas = Director::getInstance()->getTextureCache().addImage(pngFile);
    // A zero or negative cell size is kept as 0, which drawCharMap takes as nothing to draw and
    // which also keeps it from dividing by zero.
    label->m_itemWidth = itemWidth > 0 ? itemWidth : 0;
    label->m_itemHeight = itemHeight > 0 ? itemHeight : 0;
    label->m_startChar = startCharMap;
    label->relayout();
    return label;
}

void Label::setString(const std::string& text) {
    if (text == m_text) return;
    m_text = text;
    relayout();
}

// The third argument is ignored. A shadow reuses the text's texture and leaves the content size
// alone, so a redraw is enough and no relayout is needed.
void Label::enableShadow(Color4B color, Vec2 offset, int) {
    m_shadowEnabled = true;
    m_shadowColor = color;
    m_shadowOffset = offset;
    markDrawingChanged();
}

void Label::setDimensions(float width, float height) {
    // Written as "greater than zero, else zero" so that a NaN, like a negative size, ends up as 0.
    m_dimensions = {width > 0.0f ? width : 0.0f, height > 0.0f ? height : 0.0f};
    relayout();
}

void Label::setAlignment(TextHAlign hAlign, TextVAlign vAlign) {
    m_hAlign = hAlign;
    m_vAlign = vAlign;
    relayout();
}

void Label::setFontSize(float size) {
    m_fontSize = size;
    relayout();
}

void Label::relayout() {
    markDrawingChanged();  // the text, or what it is drawn from, may have changed
    if (m_kind == Kind::CharMap) {
        // The width counts bytes, not characters: a character of two bytes in UTF-8 takes up two
        // cells. drawCharMap steps through the text in the same way, so the two must change
        // together.
        setContentSize({static_cast<float>(m_text.size()) * static_cast<float>(m_itemWidth),
                        static_cast<float>(m_itemHeight)});
        return;
    }
    renderText();
}

// Asks the backend again only when the picture would differ.
void Label::renderText() {
    TextRequest request;
    request.fontPath = m_fontPath;
    request.fontSize = m_fontSize;
    request.text = m_text;
    request.boxWidth = m_dimensions.width;
    request.boxHeight = m_dimensions.height;
    request.hAlign = m_hAlign;
    request.vAlign = m_vAlign;
    if (m_hasRendered && sameRequest(request, m_renderedRequest)) return;
    Backend* backend = Director::getInstance()->getBackend();
    // Nothing is recorded here, so the old texture and size stay and the next relayout tries
    // again.
    if (!backend) {
        logError("cannot lay out text \"%s\": no backend installed", m_text.c_str());
        return;
    }
    const ImageInfo info = backend->renderText(request);
    // A request that gave no texture is still recorded below, so the same request is not sent
    // again; drawText then draws nothing.
    m_textTexture = info.id == kNoTexture ? RefPtr<Texture>() : adopt(new Texture(info, ""));
    m_renderedRequest = request;
    m_hasRendered = true;
    setContentSize({static_cast<float>(info.width), static_cast<float>(info.height)});
}

void Label::draw(DrawContext& context, const AffineTransform& transform, std::uint8_t opacity,
                 Color3B color) {
    if (opacity == 0 || m_text.empty()) return;
    if (m_kind == Kind::CharMap) {
        drawCharMap(context, transform, multiply(m_textColor, color, opacity));
    } else {
        drawText(context, transform, opacity, color);
    }
}

void Label::drawText(DrawContext& context, const AffineTransform& transform, std::uint8_t opacity,
                     Color3B color) const {
    if (!m_textTexture) return;
    const Size size = getContentSize();
    if (m_shadowEnabled) {
        // The shadow goes in first so that the text covers it. Its tint is multiplied by white, so
        // the node colour leaves it alone and only the opacity fades it.
        const Rect shadowRect(m_shadowOffset.x, m_shadowOffset.y, size.width, size.height);
        context.addTexturedRect(m_textTexture->getId(), transform, shadowRect, 0.0f, 0.0f, 1.0f, 1.0f,
                                multiply(m_shadowColor, Color3B::kWhite, opacity));
    }
    context.addTexturedRect(m_textTexture->getId(), transform, {0.0f, 0.0f, size.width, size.height}, 0.0f,
                            0.0f, 1.0f, 1.0f, multiply(m_textColor, color, opacity));
}

void Label::drawCharMap(DrawContext& context, const AffineTransform& transform, Color4B tint) const {
    if (!m_atlas || m_itemWidth <= 0 || m_itemHeight <= 0) return;
    const float atlasW = m_atlas->getWidth(), atlasH = m_atlas->getHeight();
    // Whole cells only: a strip left over at the right or bottom of the atlas is not used. A cell
    // larger than the atlas gives 0 columns or rows, and the range check below then skips every
    // character before anything is divided by columns.
    const int columns = static_cast<int>(atlasW) / m_itemWidth;
    const int rows = static_cast<int>(atlasH) / m_itemHeight;
    const auto cellW = static_cast<float>(m_itemWidth), cellH = static_cast<float>(m_itemHeight);
    for (std::size_t i = 0; i < m_text.size(); ++i) {
        // The cast keeps bytes from 128 up positive where char is signed. With a 160 x 32 atlas,
        // 16 x 16 cells and a start of 48, the letter C (67) is cell 19: column 9, row 1, so u0 is
        // 0.9 and v0 is 0.5.
        const int cell = static_cast<unsigned char>(m_text[i]) - m_startChar;
        if (cell < 0 || cell >= columns * rows) continue;  // no cell for it: a blank of the same width
        const auto u0 = static_cast<float>(cell % columns) * cellW / atlasW;
        const int row = cell / columns;
        const auto v0 = static_cast<float>(row) * cellH / atlasH;
        const Rect place(static_cast<float>(i) * cellW, 0.0f, cellW, cellH);
        context.addTexturedRect(m_atlas->getId(), transform, place, u0, v0, u0 + cellW / atlasW,
                                v0 + cellH / atlasH, tint);
    }
}

// Its own class only: a subclass may draw from state of its own.
bool Label::hasReportedDrawing() const {
    return typeid(*this) == typeid(Label);
}

}  // namespace engine
