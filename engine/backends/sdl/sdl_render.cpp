// Drawing: the frame's quads to SDL_RenderGeometry, batched by texture, and
// screenshots rendered at a fixed size.
#include <SDL_image.h>

#include "sdl_backend_impl.h"

namespace engine {

namespace {
// Two triangles per quad over its corners (bottom-left, bottom-right, top-right, top-left).
constexpr int kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

SDL_Vertex toSdl(const Vertex& vertex, const ExactFit& fit) {
    const Vec2 p = fit.designToTarget(vertex.position);
    return {
        {p.x, p.y}, {vertex.color.r, vertex.color.g, vertex.color.b, vertex.color.a}, {vertex.u, vertex.v}};
}
}  // namespace

void SdlBackend::Impl::flushBatch(SDL_Texture* texture) {
    if (!indices.empty()) {
        SDL_RenderGeometry(renderer, texture, vertices.data(), static_cast<int>(vertices.size()),
                           indices.data(), static_cast<int>(indices.size()));
    }
    vertices.clear();
    indices.clear();
}

void SdlBackend::Impl::drawList(const DrawList& list, const ExactFit& fit) {
    SDL_Texture* batchTexture = nullptr;
    bool batchOpen = false;
    for (const Quad& quad : list.quads) {
        SDL_Texture* texture = nullptr;
        if (quad.texture != kNoTexture) {
            auto it = textures.find(quad.texture);
            if (it == textures.end()) continue;  // released since the list was made
            texture = it->second;
        }
        if (batchOpen && texture != batchTexture) flushBatch(batchTexture);
        batchTexture = texture;
        batchOpen = true;
        const int first = static_cast<int>(vertices.size());
        for (const Vertex& corner : quad.corners) vertices.push_back(toSdl(corner, fit));
        for (int index : kQuadIndices) indices.push_back(first + index);
    }
    if (batchOpen) flushBatch(batchTexture);
}

void SdlBackend::render(const DrawList& list) {
    // Headless runs have nobody to show the window to; screenshots draw on their own.
    if (m_impl->options.headless) return;
    SDL_Renderer* renderer = m_impl->renderer;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    m_impl->drawList(list, ExactFit(m_impl->design, getWindowSizeInPixels()));
    SDL_RenderPresent(renderer);
}

bool SdlBackend::saveScreenshot(const DrawList& list, const std::string& pngPath, std::string& error,
                                PixelSize size) {
    SDL_Renderer* renderer = m_impl->renderer;
    SDL_Texture* target = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                            size.width, size.height);
    SDL_Surface* picture =
        SDL_CreateRGBSurfaceWithFormat(0, size.width, size.height, 24, SDL_PIXELFORMAT_RGB24);
    bool ok = target && picture && SDL_SetRenderTarget(renderer, target) == 0;
    if (ok) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        const Size targetSize{static_cast<float>(size.width), static_cast<float>(size.height)};
        m_impl->drawList(list, ExactFit(m_impl->design, targetSize));
        ok = SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB24, picture->pixels,
                                  picture->pitch) == 0;
        SDL_SetRenderTarget(renderer, nullptr);
    }
    if (!ok) error = std::string("cannot render the screenshot: ") + SDL_GetError();
    if (ok && IMG_SavePNG(picture, pngPath.c_str()) != 0) {
        error = "cannot save " + pngPath + ": " + IMG_GetError();
        ok = false;
    }
    if (picture) SDL_FreeSurface(picture);
    if (target) SDL_DestroyTexture(target);
    return ok;
}

}  // namespace engine
