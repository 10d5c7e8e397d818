// Exact fit between the design area and real pixels, and the window's opening size.
//
// The design area (768 x 1024 points, y up) is stretched to the window on each
// axis by its own factor, so all of it is always visible and nothing is
// letterboxed. These are the plain sums behind the SDL backend's drawing and
// input mapping, kept free of SDL so tests can check them directly. Not a
// camera: scrolling and zoom are the scene graph's business.
#pragma once

#include "engine/geometry.h"

namespace engine {

struct PixelSize {
    int width = 0;
    int height = 0;
    constexpr bool operator==(const PixelSize&) const = default;
};

// Room kept free for the window's title bar and borders when the opening size
// is worked out from the screen's usable area.
inline constexpr int kWindowDecorationAllowance = 48;
// The smallest window that still shows a readable game.
inline constexpr PixelSize kMinimumWindowSize{192, 256};

// The largest 3:4 portrait window that fits the usable area, with the title
// bar allowance taken off its height; never smaller than kMinimumWindowSize.
PixelSize largestPortraitWindow(PixelSize usableArea, int decorationAllowance = kWindowDecorationAllowance);

// True when a remembered window size is sane and fits the usable area.
bool windowSizeFits(PixelSize size, PixelSize usableArea);

// Design points to the pixels of a target (window or screenshot) whose y grows downward.
class ExactFit {
  public:
    ExactFit(Size design, Size target);
    Vec2 designToTarget(Vec2 designPoint) const;
    float scaleX() const { return m_scaleX; }
    float scaleY() const { return m_scaleY; }

  private:
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    float m_designHeight = 0.0f;
};

// A touch screen's finger position (0..1 on each axis, y down) to design points.
Vec2 fingerToDesign(float normalizedX, float normalizedY, Size design);

}  // namespace engine
