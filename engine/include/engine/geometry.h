// Small value types: points, sizes, rectangles, colours, affine transforms.
//
// Positions are design points (768 x 1024, origin bottom left, y up) unless a
// function says otherwise. Angles given to nodes are degrees, clockwise.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace engine {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vec2() = default;
    constexpr Vec2(float px, float py) : x(px), y(py) {}

    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    Vec2& operator+=(Vec2 o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    Vec2& operator-=(Vec2 o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    constexpr bool operator==(const Vec2&) const = default;

    float length() const { return std::sqrt(x * x + y * y); }
    float distance(Vec2 o) const { return (*this - o).length(); }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y); }
};

using Point = Vec2;

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    constexpr bool operator==(const Vec3&) const = default;
};

struct Size {
    float width = 0.0f;
    float height = 0.0f;

    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}
    constexpr bool operator==(const Size&) const = default;
};

struct Rect {
    Vec2 origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}

    float getMinX() const { return origin.x; }
    float getMaxX() const { return origin.x + size.width; }
    float getMinY() const { return origin.y; }
    float getMaxY() const { return origin.y + size.height; }
    float getMidX() const { return origin.x + size.width * 0.5f; }
    float getMidY() const { return origin.y + size.height * 0.5f; }
    // Edges included, as a finger on a button's border should still press it.
    bool containsPoint(Vec2 p) const {
        return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
    }
    bool intersectsRect(const Rect& r) const {
        return !(r.getMinX() > getMaxX() || r.getMaxX() < getMinX() || r.getMinY() > getMaxY() ||
                 r.getMaxY() < getMinY());
    }
    constexpr bool operator==(const Rect&) const = default;
};

struct Color3B {
    std::uint8_t r = 255;
    std::uint8_t g = 255;
    std::uint8_t b = 255;
    constexpr bool operator==(const Color3B&) const = default;

    static const Color3B kWhite;
    static const Color3B kBlack;
    static const Color3B kRed;
    static const Color3B kGray;
};

// What a node's opacity and colour become under its parent's: each channel
// multiplied, 255 standing for one. A node at full opacity, or white, takes
// its parent's as they are (most nodes are both).
inline std::uint8_t scaledOpacity(std::uint8_t own, std::uint8_t parent) {
    return own == 255 ? parent : static_cast<std::uint8_t>(unsigned{own} * parent / 255u);
}
inline Color3B tintedColor(Color3B own, Color3B parent) {
    if (own.r == 255 && own.g == 255 && own.b == 255) return parent;
    return {static_cast<std::uint8_t>(unsigned{own.r} * parent.r / 255u),
            static_cast<std::uint8_t>(unsigned{own.g} * parent.g / 255u),
            static_cast<std::uint8_t>(unsigned{own.b} * parent.b / 255u)};
}

struct Color4B {
    std::uint8_t r = 255;
    std::uint8_t g = 255;
    std::uint8_t b = 255;
    std::uint8_t a = 255;
    constexpr bool operator==(const Color4B&) const = default;

    static const Color4B kWhite;
    static const Color4B kBlack;
};

inline constexpr Color3B Color3B::kWhite{255, 255, 255};
inline constexpr Color3B Color3B::kBlack{0, 0, 0};
inline constexpr Color3B Color3B::kRed{255, 0, 0};
inline constexpr Color3B Color3B::kGray{166, 166, 166};
inline constexpr Color4B Color4B::kWhite{255, 255, 255, 255};
inline constexpr Color4B Color4B::kBlack{0, 0, 0, 255};

// x' = a x + c y + tx ; y' = b x + d y + ty
struct AffineTransform {
    float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f;
    float tx = 0.0f, ty = 0.0f;

    static constexpr AffineTransform identity() { return {}; }
    static AffineTransform translation(float x, float y) {
        AffineTransform t;
        t.tx = x;
        t.ty = y;
        return t;
    }
    static AffineTransform scaling(float sx, float sy) {
        AffineTransform t;
        t.a = sx;
        t.d = sy;
        return t;
    }
    // Clockwise rotation by the given degrees (y up), as nodes rotate.
    static AffineTransform rotationClockwise(float degrees) {
        const float r = -degrees * 3.14159265358979323846f / 180.0f;
        AffineTransform t;
        if (r == 0.0f) {
            // What the sine and cosine of a zero give, its sign included, without calling them.
            t.b = r;
            t.c = -r;
            return t;
        }
        t.a = std::cos(r);
        t.b = std::sin(r);
        t.c = -std::sin(r);
        t.d = std::cos(r);
        return t;
    }

    Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // this after other: (this * other)(p) = this(other(p)).
    AffineTransform operator*(const AffineTransform& o) const {
        AffineTransform t;
        t.a = a * o.a + c * o.b;
        t.b = b * o.a + d * o.b;
        t.c = a * o.c + c * o.d;
        t.d = b * o.c + d * o.d;
        t.tx = a * o.tx + c * o.ty + tx;
        t.ty = b * o.tx + d * o.ty + ty;
        return t;
    }
    AffineTransform inverse() const {
        const float det = a * d - b * c;
        if (det == 0.0f) return {};
        const float inv = 1.0f / det;
        AffineTransform t;
        t.a = d * inv;
        t.b = -b * inv;
        t.c = -c * inv;
        t.d = a * inv;
        t.tx = (c * ty - d * tx) * inv;
        t.ty = (b * tx - a * ty) * inv;
        return t;
    }
};

// The same bits: unlike ==, tells 0 from -0 (and a NaN is the same as itself).
inline bool sameBits(float a, float b) {
    std::uint32_t p = 0, q = 0;
    std::memcpy(&p, &a, sizeof p);
    std::memcpy(&q, &b, sizeof q);
    return p == q;
}
inline bool sameBits(Vec2 a, Vec2 b) {
    return sameBits(a.x, b.x) && sameBits(a.y, b.y);
}
inline bool sameBits(Vec3 a, Vec3 b) {
    return sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.z, b.z);
}
inline bool sameBits(Size a, Size b) {
    return sameBits(a.width, b.width) && sameBits(a.height, b.height);
}
inline bool sameBits(const Rect& a, const Rect& b) {
    return sameBits(a.origin, b.origin) && sameBits(a.size, b.size);
}
inline bool sameBits(const AffineTransform& p, const AffineTransform& q) {
    return sameBits(p.a, q.a) && sameBits(p.b, q.b) && sameBits(p.c, q.c) && sameBits(p.d, q.d) &&
           sameBits(p.tx, q.tx) && sameBits(p.ty, q.ty);
}

}  // namespace engine
