/*
 * Turns Box2D's debug drawing callbacks into coloured quads. drawWorld lends the context and
 * transform for one pass, during which the world calls the Draw methods; each breaks its shape
 * into segments in metres and hands them to line, which scales and places them. Solid shapes are
 * drawn as outlines too.
 */
#include "PhysicsDebugDraw.h"

#include <cmath>

#include "GameConstants.h"

using namespace engine;

void PhysicsDebugDraw::drawWorld(b2World& world, DrawContext& context, const AffineTransform& transform) {
    m_context = &context;
    m_transform = transform;
    world.SetDebugDraw(this);
    world.DebugDraw();
    // Detached again so that the world keeps no pointer to this object, and line ignores calls
    // made outside a pass.
    world.SetDebugDraw(nullptr);
    m_context = nullptr;
}

// A segment as a thin quad, two points wide, in level points.
void PhysicsDebugDraw::line(b2Vec2 a, b2Vec2 b, const b2Color& color) {
    if (!m_context) return;
    const float k = GameConstants::kPointsPerMetre;
    const Vec2 p(a.x * k, a.y * k), q(b.x * k, b.y * k);
    const Vec2 d = q - p;
    const float length = d.length();
    // A segment without length has no direction to turn the quad to.
    if (length <= 0.0f) return;
    // atan2 measures counterclockwise, hence the minus sign for the clockwise rotation: a segment
    // pointing straight up gives 90 and is turned by -90.
    const float angle = std::atan2(d.y, d.x) * 180.0f / 3.14159265f;
    const AffineTransform t =
        m_transform * AffineTransform::translation(p.x, p.y) * AffineTransform::rotationClockwise(-angle);
    const auto channel = [](float c) {
        // Clamped first, since converting a float outside the byte's range is undefined; 0.5 gives
        // 127.
        return static_cast<std::uint8_t>(std::fmin(1.0f, std::fmax(0.0f, c)) * 255.0f);
    };
    m_context->addColorRect(t, {0.0f, -1.0f, length, 2.0f},
                            {channel(color.r), channel(color.g), channel(color.b), 220});
}

void PhysicsDebugDraw::DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& color) {
    // The modulo closes the outline: with four vertices the last segment joins vertex 3 to vertex
    // 0.
    for (int32 i = 0; i < count; ++i) line(vertices[i], vertices[(i + 1) % count], color);
}

void PhysicsDebugDraw::DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& color) {
    DrawPolygon(vertices, count, color);
}

void PhysicsDebugDraw::DrawCircle(const b2Vec2& center, float radius, const b2Color& color) {
    constexpr int kSegments = 16;
    for (int i = 0; i < kSegments; ++i) {
        const float a0 = 2.0f * 3.14159265f * static_cast<float>(i) / kSegments;
        const float a1 = 2.0f * 3.14159265f * static_cast<float>(i + 1) / kSegments;
        line({center.x + radius * std::cos(a0), center.y + radius * std::sin(a0)},
             {center.x + radius * std::cos(a1), center.y + radius * std::sin(a1)}, color);
    }
}

void PhysicsDebugDraw::DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis,
                                       const b2Color& color) {
    DrawCircle(center, radius, color);
    // The spoke along the axis shows how far the circle has turned.
    line(center, center + radius * axis, color);
}

void PhysicsDebugDraw::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) {
    line(p1, p2, color);
}

void PhysicsDebugDraw::DrawPoint(const b2Vec2& p, float size, const b2Color& color) {
    // Converted to metres because line scales back up: a size of 10 becomes a dash 10 points long.
    const float r = size / GameConstants::kPointsPerMetre / 2.0f;
    line({p.x - r, p.y}, {p.x + r, p.y}, color);
}
