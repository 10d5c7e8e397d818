/*
 * Builds and compares lists of quads, the form in which a frame reaches the backend. DrawContext
 * appends to the list it was given: a rectangle becomes four transformed corners, and quads built
 * earlier are copied, with their corners moved if a transform is given. Quads stay in the order of
 * the calls. sameQuads tells whether two such lists would draw alike.
 */
#include "engine/draw.h"

#include <cstddef>

namespace engine {

bool sameQuad(const Quad& a, const Quad& b) {
    if (a.texture != b.texture) return false;
    for (int c = 0; c < 4; ++c) {
        const Vertex& p = a.corners[c];
        const Vertex& q = b.corners[c];
        // No tolerance on the texture coordinates; a NaN there makes a quad differ even from
        // itself, which leads to a redraw rather than a skipped one.
        if (!(p.position == q.position && p.u == q.u && p.v == q.v && p.color == q.color)) return false;
    }
    return true;
}

// Order counts: the same quads listed in another order are a different list.
bool sameQuads(const DrawList& a, const DrawList& b) {
    if (a.quads.size() != b.quads.size()) return false;
    for (std::size_t i = 0; i < a.quads.size(); ++i) {
        if (!sameQuad(a.quads[i], b.quads[i])) return false;
    }
    return true;
}

Quad texturedQuad(TextureId texture, const AffineTransform& transform, const Rect& rect, float u0, float v0,
                  float u1, float v1, Color4B color) {
    Quad quad;
    quad.texture = texture;
    const float x0 = rect.getMinX(), x1 = rect.getMaxX(), y0 = rect.getMinY(), y1 = rect.getMaxY();
    // Corners run from bottom left to bottom right, top right and top left, with y upward. v runs
    // the other way, so the lower edge takes v1 and the upper edge v0: with both ranges 0 to 1,
    // the bottom left corner gets (0, 1).
    quad.corners[0] = {transform.apply({x0, y0}), u0, v1, color};
    quad.corners[1] = {transform.apply({x1, y0}), u1, v1, color};
    quad.corners[2] = {transform.apply({x1, y1}), u1, v0, color};
    quad.corners[3] = {transform.apply({x0, y1}), u0, v0, color};
    return quad;
}

void DrawContext::addTexturedRect(TextureId texture, const AffineTransform& transform, const Rect& rect,
                                  float u0, float v0, float u1, float v1, Color4B color) {
    m_list.quads.push_back(texturedQuad(texture, transform, rect, u0, v0, u1, v1, color));
}

namespace {
// A quad moved by (dx, dy), appended: what a transform that only translates
// gives (the products by one and zero would give the same places, up to the
// sign of a zero). The places are worked out from the given quad before the
// copy is written, so that nothing is read back from the stores just made.
[[gnu::always_inline]] inline void appendMoved(std::vector<Quad>& list, const Quad& quad, float dx,
                                               float dy) {
    const Vertex* from = quad.corners;
    const Vec2 p0(from[0].position.x + dx, from[0].position.y + dy);
    const Vec2 p1(from[1].position.x + dx, from[1].position.y + dy);
    const Vec2 p2(from[2].position.x + dx, from[2].position.y + dy);
    const Vec2 p3(from[3].position.x + dx, from[3].position.y + dy);
    // The copy brings the texture, texture coordinates and colours along; only the positions are
    // replaced.
    Vertex* corner = list.emplace_back(quad).corners;
    corner[0].position = p0;
    corner[1].position = p1;
    corner[2].position = p2;
    corner[3].position = p3;
}
}  // namespace

void DrawContext::addQuad(const Quad& quad, const AffineTransform& transform) {
    if (isTranslation(transform)) [[likely]] {
        appendMoved(m_list.quads, quad, transform.tx, transform.ty);  // a layer moved by its camera
        return;
    }
    Vertex* corner = m_list.quads.emplace_back(quad).corners;
    for (int c = 0; c < 4; ++c) corner[c].position = transform.apply(corner[c].position);
}

void DrawContext::addQuads(const std::vector<Quad>& quads) {
    std::vector<Quad>& list = m_list.quads;
    // Reserves twice the need, as reserving just enough could reallocate on every call. With 100
    // quads in a capacity of 120 and 30 to add, the 20 free places are too few, so 260 are
    // reserved.
    if (list.capacity() - list.size() < quads.size()) list.reserve(2 * (list.size() + quads.size()));
    for (const Quad& quad : quads) list.emplace_back(quad);
}

// The quads must not lie in this context's own list, because reserve may move it and leave the
// pointer dangling.
void DrawContext::addQuads(const Quad* quads, std::size_t count, const AffineTransform& transform) {
    std::vector<Quad>& list = m_list.quads;
    if (list.capacity() - list.size() < count) list.reserve(2 * (list.size() + count));
    // Tested once for the batch, so the common case of a plain move skips the test per quad.
    if (!isTranslation(transform)) {
        for (std::size_t i = 0; i < count; ++i) addQuad(quads[i], transform);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) appendMoved(list, quads[i], transform.tx, transform.ty);
}

void DrawContext::addColorRect(const AffineTransform& transform, const Rect& rect, Color4B color) {
    // The texture coordinates are the same each time, so equal colour rectangles also compare
    // equal in sameQuad.
    addTexturedRect(kNoTexture, transform, rect, 0.0f, 0.0f, 1.0f, 1.0f, color);
}

}  // namespace engine
