/*
 * Turns a text request into a white-on-transparent surface. render() gets a font from the cache in
 * font(), lets SDL_ttf wrap and align the lines against each other, then copies that block into a
 * surface of the reported size. Without a usable font the result is still a surface, just an empty
 * one. The constructor starts the font library, and the destructor closes the cached fonts before
 * shutting it down.
 */
#include "sdl_text.h"

#include "../sdl_file_stream.h"
#include "engine/log.h"

namespace engine {

namespace {
const char* const kDefaultFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
};

std::string defaultFontPath() {
    for (const char* candidate : kDefaultFonts) {
        if (SDL_RWops* probe = SDL_RWFromFile(candidate, "rb")) {
            SDL_RWclose(probe);
            return candidate;
        }
    }
    // An empty path makes font() cache and return null without trying to open a file.
    return "";
}

int wrappedAlign(TextHAlign align) {
    switch (align) {
        case TextHAlign::Center:
            return TTF_WRAPPED_ALIGN_CENTER;
        case TextHAlign::Right:
            return TTF_WRAPPED_ALIGN_RIGHT;
        case TextHAlign::Left:
            break;
    }
    return TTF_WRAPPED_ALIGN_LEFT;
}

// Where a block of `inner` pixels starts inside `outer` for an alignment
// (0: start, 1: centre, 2: end).
int alignedOffset(int outer, int inner, int where) {
    // Negative when the block is larger: outer 100 and inner 140 centred give -20, so the blit
    // cuts 20 pixels off each side.
    if (where == 1) return (outer - inner) / 2;
    if (where == 2) return outer - inner;
    return 0;
}

int horizontalWhere(TextHAlign align) {
    return align == TextHAlign::Center ? 1 : (align == TextHAlign::Right ? 2 : 0);
}

int verticalWhere(TextVAlign align) {
    return align == TextVAlign::Center ? 1 : (align == TextVAlign::Bottom ? 2 : 0);
}

SDL_Surface* transparentSurface(int width, int height) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (surface) SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, 255, 255, 255, 0));
    return surface;
}
}  // namespace

SdlText::SdlText() {
    m_ready = TTF_Init() == 0;
    if (!m_ready) logError("text: cannot start the font library: %s", TTF_GetError());
}

SdlText::~SdlText() {
    for (auto& [key, font] : m_fonts) {
        if (font) TTF_CloseFont(font);
    }
    if (m_ready) TTF_Quit();
}

TTF_Font* SdlText::font(const std::string& path, float size) {
    if (!m_ready) return nullptr;
    // The key uses the resolved path, so an empty path and the default font's own path share one
    // entry.
    const std::string file = path.empty() ? defaultFontPath() : path;
    // Rounds to whole points, at least 1: 12.5 becomes 13, 0.4 becomes 1.
    const int points = size < 1.0f ? 1 : static_cast<int>(size + 0.5f);
    const auto key = std::make_pair(file, points);
    if (auto it = m_fonts.find(key); it != m_fonts.end()) return it->second;
    SDL_RWops* stream = file.empty() ? nullptr : openRegularFileStream(file);
    // SDL_TRUE hands the stream to SDL_ttf, which closes it with the font or when opening fails.
    TTF_Font* opened = stream ? TTF_OpenFontRW(stream, SDL_TRUE, points) : nullptr;
    // Every size of a broken file fails alike; one line says so.
    if (!opened && m_brokenFonts.insert(file).second) {
        logError("text: cannot open font '%s': %s", file.c_str(), TTF_GetError());
    }
    // Failures are stored as null too, so a broken file is not opened again for the same size.
    m_fonts.emplace(key, opened);
    return opened;
}

SDL_Surface* SdlText::render(const TextRequest& request, PixelSize& reportedSize) {
    TTF_Font* ttf = font(request.fontPath, request.fontSize);
    SDL_Surface* text = nullptr;
    // An empty text keeps the height of one line.
    int textHeight = ttf ? TTF_FontLineSkip(ttf) : 0;
    if (ttf && !request.text.empty()) {
        // The alignment is state of the shared cached font, so it is set again before each
        // rendering.
        TTF_SetFontWrappedAlign(ttf, wrappedAlign(request.hAlign));
        // A wrap width of 0 breaks lines only at newlines.
        const Uint32 wrap = request.boxWidth > 0.0f ? static_cast<Uint32>(request.boxWidth) : 0u;
        text = TTF_RenderUTF8_Blended_Wrapped(ttf, request.text.c_str(), {255, 255, 255, 255}, wrap);
        if (!text) logError("text: cannot render \"%s\": %s", request.text.c_str(), TTF_GetError());
    }
    const int textWidth = text ? text->w : 0;
    if (text) textHeight = text->h;
    reportedSize.width = request.boxWidth > 0.0f ? static_cast<int>(request.boxWidth) : textWidth;
    reportedSize.height = request.boxHeight > 0.0f ? static_cast<int>(request.boxHeight) : textHeight;

    // A texture needs at least one pixel each way, even for an empty text.
    SDL_Surface* out = transparentSurface(reportedSize.width > 0 ? reportedSize.width : 1,
                                          reportedSize.height > 0 ? reportedSize.height : 1);
    if (out && text) {
        SDL_Rect place{alignedOffset(out->w, text->w, horizontalWhere(request.hAlign)),
                       alignedOffset(out->h, text->h, verticalWhere(request.vAlign)), text->w, text->h};
        // Copy the text's own alpha rather than blending it onto the clear box.
        SDL_SetSurfaceBlendMode(text, SDL_BLENDMODE_NONE);
        SDL_BlitSurface(text, nullptr, out, &place);
    }
    if (text) SDL_FreeSurface(text);
    return out;
}

}  // namespace engine
