// Draws the world's shapes over the level, for a developer looking at bodies
// and sensors. Never on unless asked for; nothing in the game depends on it.
#pragma once

#include <box2d/box2d.h>

#include "engine/draw.h"

class PhysicsDebugDraw : public b2Draw {
  public:
    PhysicsDebugDraw() { SetFlags(e_shapeBit); }

    // Draws the world into the context with the given node-to-world transform.
    void drawWorld(b2World& world, engine::DrawContext& context, const engine::AffineTransform& transform);

    void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& color) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& color) override;
    void DrawCircle(const b2Vec2& center, float radius, const b2Color& color) override;
    void DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis,
                         const b2Color& color) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) override;
    void DrawTransform(const b2Transform&) override {}
    void DrawPoint(const b2Vec2& p, float size, const b2Color& color) override;

  private:
    void line(b2Vec2 a, b2Vec2 b, const b2Color& color);

    engine::DrawContext* m_context = nullptr;  // only while drawing
    engine::AffineTransform m_transform;
};
