// The fit between the design area and real pixels, and the window's opening size.
//
// Exact fit (the default) stretches the design area (768 x 1024 points, y up)
// to the window on each axis by its own factor, so all of it is always
// visible and nothing is letterboxed. Letterbox keeps its 3:4 shape: one
// scale for both axes, the largest that fits, centred, with black bars where
// the window is wider or taller. These are the plain sums behind the SDL
// backend's drawing and input mapping, kept free of SDL so tests can check
// them directly. Not a camera: scrolling and zoom are the scene graph's business.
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

enum class FitMode { Exact, Letterbox };

// "exact" or "letterbox"; false for anything else.
bool parseFitMode(const char* text, FitMode& mode);
const char* fitModeName(FitMode mode);

// Design points to the pixels of a target (window or screenshot) whose y grows
// downward, and back.
class DesignFit {
  public:
    DesignFit(Size design, Size target, FitMode mode = FitMode::Exact);
    Vec2 designToTarget(Vec2 designPoint) const;
    // A target pixel to design points; a pixel on a bar maps outside the design area.
    Vec2 targetToDesign(Vec2 targetPixel) const;
    float scaleX() const { return m_scaleX; }
    float scaleY() const { return m_scaleY; }
    // Where the design area lies on the target, in target pixels (x, y from the top left).
    Rect viewport() const;

  private:
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    float m_offsetX = 0.0f;
    float m_offsetY = 0.0f;
    Size m_design;
};

// A touch screen's finger position (0..1 on each axis, y down) to design points.
Vec2 fingerToDesign(float normalizedX, float normalizedY, Size design);

}  // namespace engine
