// The SDL backend's text: TrueType text rasterised in white, wrapped and
// aligned inside its box.
//
// Fonts are opened once per file and size. The picture is as large as the
// text, or as the box where one is given (text wider or taller than the box
// is cut off), so its size is exactly what the headless backend reports for
// the same request. Internal to the SDL backend.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <map>
#include <set>
#include <string>
#include <utility>

#include "engine/backend.h"
#include "sdl_fit.h"

namespace engine {

class SdlText {
  public:
    SdlText();
    ~SdlText();
    SdlText(const SdlText&) = delete;
    SdlText& operator=(const SdlText&) = delete;

    // A new RGBA surface (the caller frees it), or null with a log line.
    // reportedSize is the size the engine lays the text out with: the
    // surface's, except that an empty text without a box is 0 wide (its
    // surface is one transparent pixel wide).
    SDL_Surface* render(const TextRequest& request, PixelSize& reportedSize);

  private:
    TTF_Font* font(const std::string& path, float size);

    bool m_ready = false;
    std::map<std::pair<std::string, int>, TTF_Font*> m_fonts;
    std::set<std::string> m_brokenFonts;  // files that would not open, said once each
};

}  // namespace engine
