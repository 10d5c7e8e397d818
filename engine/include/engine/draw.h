// The draw list a frame's visit builds, and the helpers nodes use to fill it.
//
// Nodes never draw themselves: they append quads in design points to the
// context, and the director hands the finished list to the backend. With a
// view rectangle set, pictures lying wholly outside it are left out of the
// list (they would not show). Not a renderer: no state, no batching (the
// backend batches equal textures).
#pragma once

#include "engine/backend.h"
#include "engine/geometry.h"

namespace engine {

// The same texture and corners (places, texture coordinates, tints), value for value.
bool sameQuad(const Quad& a, const Quad& b);
// The same quads in the same order.
bool sameQuads(const DrawList& a, const DrawList& b);
// A textured rectangle as a quad: `rect` given in the coordinates `transform`
// maps from, (u0, v0) at the top-left corner and (u1, v1) at the bottom-right.
Quad texturedQuad(TextureId texture, const AffineTransform& transform, const Rect& rect, float u0, float v0,
                  float u1, float v1, Color4B color);

class DrawContext {
  public:
    explicit DrawContext(DrawList& list) : m_list(list) {}

    // A textured rectangle given in the node's own coordinates; the texture
    // coordinates (u0, v0) go to the top-left corner and (u1, v1) to the
    // bottom-right one, so swapping u0 and u1 mirrors the picture.
    void addTexturedRect(TextureId texture, const AffineTransform& transform, const Rect& rect, float u0,
                         float v0, float u1, float v1, Color4B color);
    void addColorRect(const AffineTransform& transform, const Rect& rect, Color4B color);
    // A quad whose corners are given in the node's own coordinates. Not
    // inlined: placed in its own function, the quad's copy is made with
    // vector moves, where a caller's branch judged unlikely would copy it a
    // word at a time.
    void addQuad(const Quad& quad, const AffineTransform& transform);
    // Quads given again as they are (a subtree's kept quads), copied one by
    // one with vector moves: the range insert copies each a word at a time.
    void addQuads(const std::vector<Quad>& quads);
    // `count` quads in a row, each as addQuad would place it, with one check of the room left.
    void addQuads(const Quad* quads, std::size_t count, const AffineTransform& transform);
    static bool isTranslation(const AffineTransform& t) {
        return t.a == 1.0f && t.b == 0.0f && t.c == 0.0f && t.d == 1.0f;
    }

    DrawList& list() { return m_list; }

    // The visible area in design points; without one nothing is left out.
    void setViewRect(const Rect& view) {
        m_view = view;
        m_hasView = true;
    }
    bool hasViewRect() const { return m_hasView; }
    const Rect& viewRect() const { return m_view; }

    // A subtree that has not changed since its last visit gives the quads it
    // gave then instead of being walked again (Node::visit). Off: every node
    // is walked, and no subtree keeps or gives its quads.
    void setReuseAllowed(bool allowed) { m_reuseAllowed = allowed; }
    bool isReuseAllowed() const { return m_reuseAllowed; }
    // Counts the nodes met whose drawing depends on more than their setters
    // report; a subtree that met one keeps no quads.
    void noteUnkeptDrawing() { ++m_unkeptDrawings; }
    unsigned unkeptDrawings() const { return m_unkeptDrawings; }

  private:
    DrawList& m_list;
    Rect m_view;
    bool m_hasView = false;
    bool m_reuseAllowed = true;
    unsigned m_unkeptDrawings = 0;
};

}  // namespace engine
