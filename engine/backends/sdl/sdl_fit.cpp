#include "sdl_fit.h"

#include <algorithm>

namespace engine {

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

ExactFit::ExactFit(Size design, Size target) : m_designHeight(design.height) {
    if (design.width > 0.0f && design.height > 0.0f) {
        m_scaleX = target.width / design.width;
        m_scaleY = target.height / design.height;
    }
}

Vec2 ExactFit::designToTarget(Vec2 designPoint) const {
    return {designPoint.x * m_scaleX, (m_designHeight - designPoint.y) * m_scaleY};
}

Vec2 fingerToDesign(float normalizedX, float normalizedY, Size design) {
    const float x = std::clamp(normalizedX, 0.0f, 1.0f);
    const float y = std::clamp(normalizedY, 0.0f, 1.0f);
    return {x * design.width, (1.0f - y) * design.height};
}

}  // namespace engine
