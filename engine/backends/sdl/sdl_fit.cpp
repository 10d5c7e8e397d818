/*
 * Does the arithmetic between the design area and real pixels. DesignFit's constructor settles the
 * scales and offsets once, and both conversions and the viewport read them, so they agree with
 * each other. fingerToDesign needs no such fit, as its input is already a fraction.
 */
#include "sdl_fit.h"

#include <algorithm>
#include <string>

namespace engine {

// On a wide screen with 1050 usable rows and an allowance of 48, 1002 rows give a width of 751,
// trimmed to 750 so that the height comes out at exactly 1000.
PixelSize largestPortraitWindow(PixelSize usableArea, int decorationAllowance) {
    int height = usableArea.height - decorationAllowance;
    int width = height * 3 / 4;
    if (width > usableArea.width) {
        width = usableArea.width;
        height = width * 4 / 3;
    }
    // Keep exactly 3:4 after the integer division.
    width -= width % 3;
    height = width / 3 * 4;
    if (width < kMinimumWindowSize.width) return kMinimumWindowSize;
    return {width, height};
}

bool windowSizeFits(PixelSize size, PixelSize usableArea) {
    return size.width >= kMinimumWindowSize.width && size.height >= kMinimumWindowSize.height &&
           size.width <= usableArea.width && size.height <= usableArea.height;
}

bool parseFitMode(const char* text, FitMode& mode) {
    const std::string name = text ? text : "";
    if (name == "exact") {
        mode = FitMode::Exact;
    } else if (name == "letterbox") {
        mode = FitMode::Letterbox;
    } else {
        return false;
    }
    return true;
}

const char* fitModeName(FitMode mode) {
    return mode == FitMode::Letterbox ? "letterbox" : "exact";
}

DesignFit::DesignFit(Size design, Size target, FitMode mode) : m_design(design) {
    if (design.width <= 0.0f || design.height <= 0.0f) return;
    m_scaleX = target.width / design.width;
    m_scaleY = target.height / design.height;
    if (mode == FitMode::Letterbox) {
        // A 768 x 1024 design on a 1000 x 1024 target has scales of about 1.30 and 1.0; the
        // smaller is taken, leaving 232 spare columns and an offset of 116.
        const float scale = std::min(m_scaleX, m_scaleY);
        m_scaleX = m_scaleY = scale;
        m_offsetX = (target.width - design.width * scale) * 0.5f;
        m_offsetY = (target.height - design.height * scale) * 0.5f;
    }
}

Vec2 DesignFit::designToTarget(Vec2 designPoint) const {
    return {m_offsetX + designPoint.x * m_scaleX, m_offsetY + (m_design.height - designPoint.y) * m_scaleY};
}

Vec2 DesignFit::targetToDesign(Vec2 targetPixel) const {
    // The negated tests refuse a NaN scale as well as the zero scale of an empty target, which
    // would divide by zero.
    if (!(m_scaleX > 0.0f) || !(m_scaleY > 0.0f)) return {};
    return {(targetPixel.x - m_offsetX) / m_scaleX, m_design.height - (targetPixel.y - m_offsetY) / m_scaleY};
}

Rect DesignFit::viewport() const {
    return {m_offsetX, m_offsetY, m_design.width * m_scaleX, m_design.height * m_scaleY};
}

Vec2 fingerToDesign(float normalizedX, float normalizedY, Size design) {
    const float x = std::clamp(normalizedX, 0.0f, 1.0f);
    const float y = std::clamp(normalizedY, 0.0f, 1.0f);
    return {x * design.width, (1.0f - y) * design.height};
}

}  // namespace engine
