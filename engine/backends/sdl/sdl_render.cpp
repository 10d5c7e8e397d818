// Drawing: the frame's quads to SDL_RenderGeometry, batched by texture, and
// screenshots rendered at a fixed size. The software renderer rasterises
// triangles pixel by pixel but blits rectangles, so there a picture that is
// a plain rectangle (turned, stretched or mirrored, one tint) is copied with
// SDL_RenderCopyExF instead (SDL_RenderCopyF when it is neither turned nor
// mirrored); it has no batching to lose.
#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <system_error>
#include <utility>

#include "sdl_backend_impl.h"

namespace engine {

namespace {
// SDL's software triangles map a large picture wrongly once a triangle
// covers most of a 768 x 1024 target (half the picture comes out shifted).
// The software renderer gets textured quads cut into cells no larger than
// this on a side; quads are parallelograms, so the cut is exact.
constexpr float kSoftwareCellPixels = 256.0f;
// Float rounding leaves an edge that lies on a whole pixel a hair off it: a
// 32-pixel picture in a 789-pixel window comes out 31.99998 wide. The software
// renderer truncates to whole pixels, so that picture would lose a column and
// be filtered down to 31 (a scaled blit through a temporary surface, several
// times a plain one's cost). Edges this close to a whole pixel are taken as on it.
constexpr float kWholePixelTolerance = 1.0f / 256.0f;

float onWholePixel(float value) {
    if (!(std::fabs(value) < 1e6f)) return value;
    // Nearest whole pixel but at halves, which are never within the tolerance.
    const float whole = static_cast<float>(static_cast<int>(value + (value < 0.0f ? -0.5f : 0.5f)));
    return std::fabs(value - whole) <= kWholePixelTolerance ? whole : value;
}

SDL_Vertex toSdl(const Vertex& vertex, const DesignFit& fit) {
    const Vec2 p = fit.designToTarget(vertex.position);
    return {
        {p.x, p.y}, {vertex.color.r, vertex.color.g, vertex.color.b, vertex.color.a}, {vertex.u, vertex.v}};
}

float mix(float a, float b, float t) {
    return a + (b - a) * t;
}

Uint8 mix(Uint8 a, Uint8 b, float t) {
    return static_cast<Uint8>(mix(static_cast<float>(a), static_cast<float>(b), t) + 0.5f);
}

SDL_Vertex mix(const SDL_Vertex& a, const SDL_Vertex& b, float t) {
    return {{mix(a.position.x, b.position.x, t), mix(a.position.y, b.position.y, t)},
            {mix(a.color.r, b.color.r, t), mix(a.color.g, b.color.g, t), mix(a.color.b, b.color.b, t),
             mix(a.color.a, b.color.a, t)},
            {mix(a.tex_coord.x, b.tex_coord.x, t), mix(a.tex_coord.y, b.tex_coord.y, t)}};
}

bool fullAlpha(const Quad& quad) {
    for (const Vertex& corner : quad.corners) {
        if (corner.color.a != 255) return false;
    }
    return true;
}

bool sameColor(const Color4B& a, const Color4B& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

bool asRectCopy(const Quad& quad, const DesignFit& fit, int textureWidth, int textureHeight, RectCopy& copy) {
    const Vertex* c = quad.corners;  // bottom-left, bottom-right, top-right, top-left
    if (!sameColor(c[0].color, c[1].color) || !sameColor(c[0].color, c[2].color) ||
        !sameColor(c[0].color, c[3].color))
        return false;
    if (c[0].u != c[3].u || c[1].u != c[2].u || c[0].v != c[1].v || c[2].v != c[3].v) return false;
    const Vec2 p0 = fit.designToTarget(c[0].position), p1 = fit.designToTarget(c[1].position),
               p2 = fit.designToTarget(c[2].position), p3 = fit.designToTarget(c[3].position);
    const Vec2 across = p1 - p0, up = p3 - p0;
    // Most pictures are upright: their sides' lengths and turn need no hypot or atan2 (the same values).
    const bool upright = across.y == 0.0f && up.x == 0.0f && across.x > 0.0f;
    const float width = upright ? across.x : std::hypot(across.x, across.y),
                height = upright ? std::fabs(up.y) : std::hypot(up.x, up.y);
    if (!(width > 0.0f) || !(height > 0.0f)) return false;
    if (std::fabs(across.x * up.x + across.y * up.y) > 1e-3f * width * height) return false;
    // With the target's y down, an upright picture's "up" side turns anticlockwise from "across".
    const bool upsideDown = across.x * up.y - across.y * up.x > 0.0f;
    const Vec2 centre = (p0 + p2) * 0.5f;
    copy.destination = {centre.x - width * 0.5f, centre.y - height * 0.5f, width, height};
    copy.angle = upright ? 0.0 : static_cast<double>(std::atan2(across.y, across.x)) * 180.0 / M_PI;
    const float u0 = std::min(c[0].u, c[1].u), u1 = std::max(c[0].u, c[1].u);
    const float v0 = std::min(c[0].v, c[3].v), v1 = std::max(c[0].v, c[3].v);
    const auto pixels = [](float t, int size) {
        if (t == 0.0f) return 0;
        if (t == 1.0f) return size;
        return static_cast<int>(std::lround(t * static_cast<float>(size)));
    };
    copy.source = {pixels(u0, textureWidth), pixels(v0, textureHeight),
                   pixels(u1, textureWidth) - pixels(u0, textureWidth),
                   pixels(v1, textureHeight) - pixels(v0, textureHeight)};
    if (copy.source.w <= 0 || copy.source.h <= 0) return false;
    int flip = SDL_FLIP_NONE;
    if (c[0].u > c[1].u) flip |= SDL_FLIP_HORIZONTAL;
    if ((c[3].v > c[0].v) != upsideDown) flip |= SDL_FLIP_VERTICAL;
    copy.flip = static_cast<SDL_RendererFlip>(flip);
    copy.tint = {c[0].color.r, c[0].color.g, c[0].color.b, c[0].color.a};
    return true;
}

int cellsAlong(const SDL_Vertex& from, const SDL_Vertex& to) {
    const float length = std::hypot(to.position.x - from.position.x, to.position.y - from.position.y);
    return std::max(1, static_cast<int>(std::ceil(length / kSoftwareCellPixels)));
}
}  // namespace

void SdlBackend::Impl::appendQuad(const Quad& quad, const DesignFit& fit) {
    // Corners: bottom-left, bottom-right, top-right, top-left.
    SDL_Vertex corners[4];
    for (int i = 0; i < 4; ++i) corners[i] = toSdl(quad.corners[i], fit);
    int columns = 1, rows = 1;
    if (softwareRenderer && quad.texture != kNoTexture) {
        columns = cellsAlong(corners[0], corners[1]);
        rows = cellsAlong(corners[0], corners[3]);
    }
    const int first = static_cast<int>(vertices.size());
    for (int row = 0; row <= rows; ++row) {
        const float t = static_cast<float>(row) / static_cast<float>(rows);
        const SDL_Vertex left = mix(corners[0], corners[3], t), right = mix(corners[1], corners[2], t);
        for (int column = 0; column <= columns; ++column) {
            vertices.push_back(mix(left, right, static_cast<float>(column) / static_cast<float>(columns)));
        }
    }
    // Two triangles per cell, split from bottom-left to top-right like the quad itself.
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const int bottomLeft = first + row * (columns + 1) + column;
            const int topLeft = bottomLeft + columns + 1;
            for (int index : {bottomLeft, bottomLeft + 1, topLeft + 1, bottomLeft, topLeft + 1, topLeft}) {
                indices.push_back(index);
            }
        }
    }
}

void SdlBackend::Impl::flushBatch(SDL_Texture* texture) {
    if (texture && !indices.empty()) {
        // The same pixels either way: opaque texels at full vertex alpha cover what is under them.
        const SDL_BlendMode blend = batchOpaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
        SDL_BlendMode current = SDL_BLENDMODE_BLEND;
        if (SDL_GetTextureBlendMode(texture, &current) == 0 && current != blend)
            SDL_SetTextureBlendMode(texture, blend);
    }
    if (!indices.empty()) {
        SDL_RenderGeometry(renderer, texture, vertices.data(), static_cast<int>(vertices.size()),
                           indices.data(), static_cast<int>(indices.size()));
        ++drawCalls;
    }
    vertices.clear();
    indices.clear();
    batchOpaque = true;
}

namespace {

// Mirrors a picture's pixels in place, as SDL_RenderCopyEx mirrors an unturned copy.
void mirror(SDL_Surface* pixels, SDL_RendererFlip flip) {
    const std::ptrdiff_t across = pixels->pitch / 4, width = pixels->w;
    auto* const first = static_cast<Uint32*>(pixels->pixels);
    const auto row = [&](std::ptrdiff_t y) { return first + y * across; };
    if (flip & SDL_FLIP_HORIZONTAL) {
        for (std::ptrdiff_t y = 0; y < pixels->h; ++y) std::reverse(row(y), row(y) + width);
    }
    if (flip & SDL_FLIP_VERTICAL) {
        for (std::ptrdiff_t top = 0, bottom = pixels->h - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(row(top), row(top) + width, row(bottom));
    }
}

// Runs of opaque rows shorter than this are blended with the rows around them
// (each run is a copy of its own).
constexpr int kOpaqueBandMinimumRows = 16;

std::vector<RowBand> rowBands(const SDL_Surface* pixels) {
    std::vector<RowBand> bands;
    const std::ptrdiff_t across = pixels->pitch / 4;
    const auto* first = static_cast<const Uint32*>(pixels->pixels);
    for (int y = 0; y < pixels->h; ++y) {
        const Uint32* row = first + y * across;
        const bool opaque =
            std::all_of(row, row + pixels->w, [](Uint32 pixel) { return pixel >= 0xff000000u; });
        if (bands.empty() || bands.back().opaque != opaque) bands.push_back({y, 0, opaque});
        ++bands.back().rows;
    }
    // Short opaque runs join their neighbours, and neighbours that are both blended become one.
    std::vector<RowBand> merged;
    for (RowBand band : bands) {
        if (band.opaque && band.rows < kOpaqueBandMinimumRows) band.opaque = false;
        if (!merged.empty() && !merged.back().opaque && !band.opaque) {
            merged.back().rows += band.rows;
        } else {
            merged.push_back(band);
        }
    }
    if (merged.size() == 1 && !merged.front().opaque) merged.clear();
    return merged;
}

// The picture's pixels scaled to width x height with the linear filter the
// software renderer's scaled copy uses, and mirrored as it mirrors them (the
// same pixels), with their bands. Any thread.
ScaledPixels scaledPixels(SDL_Surface* source, int width, int height, SDL_RendererFlip flip) {
    // The stretch takes one layout on both sides: an opaque picture's (RGB24) gets its alpha first.
    SDL_Surface* converted = source->format->format == SDL_PIXELFORMAT_ARGB8888
                                 ? nullptr
                                 : SDL_ConvertSurfaceFormat(source, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_Surface* from = converted ? converted : source;
    SDL_Surface* scaled = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (scaled && (from->format->format != SDL_PIXELFORMAT_ARGB8888 ||
                   SDL_SoftStretchLinear(from, nullptr, scaled, nullptr) != 0)) {
        SDL_FreeSurface(scaled);
        scaled = nullptr;
    }
    if (converted) SDL_FreeSurface(converted);
    if (!scaled) return {};
    if (flip != SDL_FLIP_NONE) mirror(scaled, flip);
    return {scaled, rowBands(scaled)};
}

// Waits for a copy being scaled and lets its pixels go.
void abandonScaling(std::future<ScaledPixels>& scaling) {
    if (!scaling.valid()) return;
    if (SDL_Surface* pixels = scaling.get().pixels) SDL_FreeSurface(pixels);
}

}  // namespace

bool SdlBackend::Impl::keepsPixelsOf(const SDL_Surface* surface) const {
#ifdef __EMSCRIPTEN__
    (void)surface;
    return false;  // no threads to scale on
#else
    if (!softwareRenderer || surface->w * surface->h < kPrescaleMinimumPixels) return false;
    if (options.headless) return true;  // its screenshots are taken at any size
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer, &width, &height);
    return static_cast<float>(width) != design.width || static_cast<float>(height) != design.height;
#endif
}

const SdlBackend::Impl::Prescaled* SdlBackend::Impl::prescaledCopy(SDL_Texture* texture,
                                                                   SDL_RendererFlip flip, int width,
                                                                   int height) {
    Prescaled& entry = prescaled[{texture, flip}];
    if (entry.width != width || entry.height != height) {
        if (entry.copy) SDL_DestroyTexture(entry.copy);
        abandonScaling(entry.scaling);
        entry.width = width;
        entry.height = height;
        entry.frames = 0;
        entry.copy = nullptr;
        entry.bands.clear();
    }
    if (entry.copy) return &entry;
    if (entry.scaling.valid()) {
        if (entry.scaling.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return nullptr;
        takeScaledCopy(entry);
        return entry.copy ? &entry : nullptr;
    }
    // A picture whose size is animated would be copied anew every frame.
    if (++entry.frames < kPrescaleAfterFrames) return nullptr;
    if (auto kept = keptPixels.find(texture); kept != keptPixels.end()) {
        try {
            entry.scaling = std::async(std::launch::async, scaledPixels, kept->second, width, height, flip);
            return nullptr;  // drawn stretched until its copy is ready
        } catch (const std::system_error&) {
            // No thread to spare: the copy is made here.
        }
    }
    // A level's first frames find many pictures ready for their copies: one a frame.
    if (copiesLeftThisFrame == 0) return nullptr;
    --copiesLeftThisFrame;
    SDL_Texture* made =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
    if (!made) return nullptr;
    // Made between two draws of a frame: the target, its viewport and its clip are put back after.
    SDL_Texture* previous = SDL_GetRenderTarget(renderer);
    SDL_Rect viewport, clip;
    SDL_RenderGetViewport(renderer, &viewport);
    SDL_RenderGetClipRect(renderer, &clip);
    const bool clipped = SDL_RenderIsClipEnabled(renderer) == SDL_TRUE;
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    SDL_GetTextureBlendMode(texture, &blend);
    bool ok = SDL_SetRenderTarget(renderer, made) == 0;
    if (ok) {
        // Every texel as it is, alpha included: the copy blends when it is drawn.
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
        ok = (flip == SDL_FLIP_NONE
                  ? SDL_RenderCopy(renderer, texture, nullptr, nullptr)
                  : SDL_RenderCopyEx(renderer, texture, nullptr, nullptr, 0.0, nullptr, flip)) == 0;
        SDL_SetTextureBlendMode(texture, blend);
    }
    SDL_SetRenderTarget(renderer, previous);
    SDL_RenderSetViewport(renderer, &viewport);
    SDL_RenderSetClipRect(renderer, clipped ? &clip : nullptr);
    if (!ok) {
        SDL_DestroyTexture(made);
        entry.frames = kPrescaleAfterFrames * -1000;  // not tried again soon
        return nullptr;
    }
    entry.copy = made;
    return &entry;
}

void SdlBackend::Impl::dropPrescaled(SDL_Texture* texture) {
    for (const int flip : {int{SDL_FLIP_NONE}, int{SDL_FLIP_HORIZONTAL}, int{SDL_FLIP_VERTICAL},
                           SDL_FLIP_HORIZONTAL | SDL_FLIP_VERTICAL}) {
        auto it = prescaled.find({texture, static_cast<SDL_RendererFlip>(flip)});
        if (it == prescaled.end()) continue;
        if (it->second.copy) SDL_DestroyTexture(it->second.copy);
        abandonScaling(it->second.scaling);  // before the pixels it reads go
        prescaled.erase(it);
    }
    if (auto kept = keptPixels.find(texture); kept != keptPixels.end()) {
        SDL_FreeSurface(kept->second);
        keptPixels.erase(kept);
    }
}

bool SdlBackend::Impl::fittedCopy(const Quad& quad, const DesignFit& fit, int textureWidth, int textureHeight,
                                  RectCopy& copy) const {
    if (!asRectCopy(quad, fit, textureWidth, textureHeight, copy)) return false;
    if (wholePixelCopies) {
        copy.destination = {onWholePixel(copy.destination.x), onWholePixel(copy.destination.y),
                            onWholePixel(copy.destination.w), onWholePixel(copy.destination.h)};
    }
    return true;
}

void SdlBackend::Impl::prescaleAhead(SDL_Texture* texture, int width, int height) {
    if (options.headless || static_cast<float>(width) != design.width ||
        static_cast<float>(height) != design.height || keptPixels.count(texture) == 0)
        return;
    int outputWidth = 0, outputHeight = 0;
    if (SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight) != 0) return;
    const DesignFit fit(design, {static_cast<float>(outputWidth), static_cast<float>(outputHeight)},
                        options.fit);
    // The picture over the whole design area, as a sprite of it gives it.
    Quad quad;
    const Color4B white{255, 255, 255, 255};
    quad.corners[0] = {{0.0f, 0.0f}, 0.0f, 1.0f, white};
    quad.corners[1] = {{design.width, 0.0f}, 1.0f, 1.0f, white};
    quad.corners[2] = {{design.width, design.height}, 1.0f, 0.0f, white};
    quad.corners[3] = {{0.0f, design.height}, 0.0f, 0.0f, white};
    RectCopy copy;
    if (!fittedCopy(quad, fit, width, height, copy)) return;
    const int drawnWidth = static_cast<int>(copy.destination.w),
              drawnHeight = static_cast<int>(copy.destination.h);
    if ((drawnWidth == width && drawnHeight == height) || drawnWidth * drawnHeight < kPrescaleMinimumPixels)
        return;
    Prescaled& entry = prescaled[{texture, SDL_FLIP_NONE}];
    if (entry.copy || entry.scaling.valid()) return;
    try {
        entry.scaling = std::async(std::launch::async, scaledPixels, keptPixels[texture], drawnWidth,
                                   drawnHeight, SDL_FLIP_NONE);
        entry.width = drawnWidth;
        entry.height = drawnHeight;
        entry.frames = kPrescaleAfterFrames;  // its copy is taken from its first draw at that size
    } catch (const std::system_error&) {
        // No thread to spare: the copy is made when it has been drawn a few times.
    }
}

void SdlBackend::Impl::takeScaledCopies() {
    for (auto& [source, entry] : prescaled) {
        if (entry.scaling.valid() &&
            entry.scaling.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            takeScaledCopy(entry);
    }
}

void SdlBackend::Impl::takeScaledCopy(Prescaled& entry) {
    ScaledPixels scaled = entry.scaling.get();
    SDL_Surface* pixels = scaled.pixels;
    entry.copy = pixels ? SDL_CreateTextureFromSurface(renderer, pixels) : nullptr;
    entry.bands = std::move(scaled.bands);
    if (pixels) SDL_FreeSurface(pixels);
    if (!entry.copy) entry.frames = kPrescaleAfterFrames * -1000;  // not tried again soon
}

bool SdlBackend::Impl::copyRect(const Quad& quad, SDL_Texture* texture, const DesignFit& fit) {
    int w = 0, h = 0;
    Uint32 format = SDL_PIXELFORMAT_UNKNOWN;
    if (SDL_QueryTexture(texture, &format, nullptr, &w, &h) != 0) return false;
    RectCopy copy;
    if (!fittedCopy(quad, fit, w, h, copy)) return false;
    // The same pixels either way: an opaque picture blended at full opacity covers what is under it.
    const bool plain = copy.tint.a == 255 && copy.angle == 0.0 && opaqueTextures.count(texture) != 0;
    const bool tinted = copy.tint.r != 255 || copy.tint.g != 255 || copy.tint.b != 255;
    // The software renderer draws at the whole pixels it truncates the rectangle to.
    const int drawnWidth = static_cast<int>(copy.destination.w),
              drawnHeight = static_cast<int>(copy.destination.h);
    // A copy (ARGB8888) blends as its picture does only when the picture has that layout too
    // (text's RGBA32 is blended by other arithmetic) or is copied without blending or tint.
    const bool copyBlendsTheSame = format == SDL_PIXELFORMAT_ARGB8888 || (plain && !tinted);
    if (copyBlendsTheSame && copy.angle == 0.0 && copy.source.x == 0 && copy.source.y == 0 &&
        copy.source.w == w && copy.source.h == h && (drawnWidth != w || drawnHeight != h) && drawnWidth > 0 &&
        drawnHeight > 0) {
        if (const Prescaled* scaled = prescaledCopy(texture, copy.flip, drawnWidth, drawnHeight)) {
            texture = scaled->copy;
            copy.flip = SDL_FLIP_NONE;
            copy.source = {0, 0, drawnWidth, drawnHeight};
            copy.destination.w = static_cast<float>(drawnWidth);
            copy.destination.h = static_cast<float>(drawnHeight);
            if (!scaled->bands.empty() && !plain && !tinted && copy.tint.a == 255) {
                copyBands(texture, scaled->bands, copy.destination);
                return true;
            }
        }
    }
    const SDL_BlendMode blend = plain ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
    SDL_BlendMode current = SDL_BLENDMODE_BLEND;
    if (SDL_GetTextureBlendMode(texture, &current) == 0 && current != blend)
        SDL_SetTextureBlendMode(texture, blend);
    // The tint is the texture's own state, plain (white, opaque) but while a tinted copy is made.
    if (tinted) SDL_SetTextureColorMod(texture, copy.tint.r, copy.tint.g, copy.tint.b);
    if (copy.tint.a != 255) SDL_SetTextureAlphaMod(texture, copy.tint.a);
    if (wholePixelCopies && copy.angle == 0.0 && copy.flip == SDL_FLIP_NONE) {
        SDL_RenderCopyF(renderer, texture, &copy.source, &copy.destination);
    } else {
        SDL_RenderCopyExF(renderer, texture, &copy.source, &copy.destination, copy.angle, nullptr, copy.flip);
    }
    if (tinted) SDL_SetTextureColorMod(texture, 255, 255, 255);
    if (copy.tint.a != 255) SDL_SetTextureAlphaMod(texture, 255);
    ++drawCalls;
    return true;
}

void SdlBackend::Impl::copyBands(SDL_Texture* copy, const std::vector<RowBand>& bands,
                                 const SDL_FRect& destination) {
    // Placed at the whole pixels the renderer truncates the copy's corner to, band under band.
    const int x = static_cast<int>(destination.x), y = static_cast<int>(destination.y);
    for (const RowBand& band : bands) {
        const SDL_BlendMode blend = band.opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
        SDL_BlendMode current = SDL_BLENDMODE_BLEND;
        if (SDL_GetTextureBlendMode(copy, &current) == 0 && current != blend)
            SDL_SetTextureBlendMode(copy, blend);
        const SDL_Rect from{0, band.top, static_cast<int>(destination.w), band.rows};
        const SDL_FRect to{static_cast<float>(x), static_cast<float>(y + band.top), destination.w,
                           static_cast<float>(band.rows)};
        SDL_RenderCopyF(renderer, copy, &from, &to);
    }
    ++drawCalls;
}

void SdlBackend::Impl::drawList(const DrawList& list, const DesignFit& fit) {
    // Copies scaled meanwhile become textures now, before the frame that first draws them.
    if (softwareRenderer) takeScaledCopies();
    copiesLeftThisFrame = 1;
    SDL_Texture* batchTexture = nullptr;
    bool batchOpen = false;
    batchOpaque = true;
    drawCalls = 0;
    for (const Quad& quad : list.quads) {
        SDL_Texture* texture = nullptr;
        if (quad.texture != kNoTexture) {
            auto it = textures.find(quad.texture);
            if (it == textures.end()) continue;  // released since the list was made
            texture = it->second;
        }
        if (softwareRenderer && texture) {
            if (batchOpen) flushBatch(batchTexture);
            if (copyRect(quad, texture, fit)) {
                batchOpen = false;
                continue;
            }
        }
        if (batchOpen && texture != batchTexture) flushBatch(batchTexture);
        if (!texture || opaqueTextures.count(texture) == 0 || !fullAlpha(quad)) batchOpaque = false;
        batchTexture = texture;
        batchOpen = true;
        appendQuad(quad, fit);
    }
    if (batchOpen) flushBatch(batchTexture);
}

// Letterboxed, what lies outside the design area (a grid's next page, the
// background's spare rows) stays off the bars.
void SdlBackend::Impl::drawFitted(const DrawList& list, Size target) {
    const DesignFit fit(design, target, options.fit);
    const bool clip = options.fit == FitMode::Letterbox;
    if (clip) {
        const Rect view = fit.viewport();
        const SDL_Rect area{
            static_cast<int>(std::lround(view.origin.x)), static_cast<int>(std::lround(view.origin.y)),
            static_cast<int>(std::lround(view.size.width)), static_cast<int>(std::lround(view.size.height))};
        SDL_RenderSetClipRect(renderer, &area);
    }
    drawList(list, fit);
    if (clip) SDL_RenderSetClipRect(renderer, nullptr);
}

void SdlBackend::render(const DrawList& list) {
    m_impl->audio->decodeNextPreload();
    // Headless runs have nobody to show the window to; screenshots draw on their own.
    if (m_impl->options.headless) return;
    SDL_Renderer* renderer = m_impl->renderer;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    m_impl->drawFitted(list, getWindowSizeInPixels());
    SDL_RenderPresent(renderer);
    m_impl->redrawWanted = false;
}

void SdlBackend::skipRender() {
    m_impl->audio->decodeNextPreload();
}

bool SdlBackend::takeRedrawRequest() {
    return std::exchange(m_impl->redrawWanted, false);
}

bool SdlBackend::readWindowPixels(std::vector<std::uint8_t>& rgb, PixelSize& size) const {
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(m_impl->renderer, &width, &height) != 0 || width <= 0 || height <= 0)
        return false;
    size = {width, height};
    rgb.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3u, 0);
    return SDL_RenderReadPixels(m_impl->renderer, nullptr, SDL_PIXELFORMAT_RGB24, rgb.data(), width * 3) == 0;
}

int SdlBackend::getLastDrawCallCount() const {
    return m_impl->drawCalls;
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
        m_impl->drawFitted(list, {static_cast<float>(size.width), static_cast<float>(size.height)});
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
