// Exact fit: window pixels to design points and back, for windows that are
// not 3:4, and the window's opening size.
#include <gtest/gtest.h>

#include "engine/director.h"
#include "sdl_fit.h"

namespace {

using engine::Director;
using engine::Size;
using engine::Vec2;

constexpr Size kDesign{768.0f, 1024.0f};

TEST(ExactFit, WindowPixelsMapToDesignPointsOnEachAxisOnItsOwn) {
    struct Case {
        Size window;
        Vec2 pixel;
        Vec2 design;
    };
    // A wide 1000 x 500 window, a tall 300 x 1000 one and the design size itself.
    const Case cases[] = {
        {{1000.0f, 500.0f}, {0.0f, 500.0f}, {0.0f, 0.0f}},        // bottom-left corner
        {{1000.0f, 500.0f}, {1000.0f, 0.0f}, {768.0f, 1024.0f}},  // top-right corner
        {{1000.0f, 500.0f}, {500.0f, 250.0f}, {384.0f, 512.0f}},  // the centre stays the centre
        {{1000.0f, 500.0f}, {250.0f, 125.0f}, {192.0f, 768.0f}},
        {{300.0f, 1000.0f}, {150.0f, 750.0f}, {384.0f, 256.0f}},
        {{768.0f, 1024.0f}, {10.0f, 1014.0f}, {10.0f, 10.0f}},
    };
    for (const Case& c : cases) {
        const Vec2 design = Director::windowToDesign(c.pixel, c.window, kDesign);
        EXPECT_FLOAT_EQ(design.x, c.design.x) << c.window.width << "x" << c.window.height;
        EXPECT_FLOAT_EQ(design.y, c.design.y) << c.window.width << "x" << c.window.height;
        // Drawing maps the same way back.
        const Vec2 pixel = engine::DesignFit(kDesign, c.window).designToTarget(c.design);
        EXPECT_FLOAT_EQ(pixel.x, c.pixel.x);
        EXPECT_FLOAT_EQ(pixel.y, c.pixel.y);
    }
}

TEST(ExactFit, AnEmptyWindowMapsNothing) {
    EXPECT_EQ(Director::windowToDesign({10.0f, 10.0f}, {0.0f, 0.0f}, kDesign), Vec2());
}

TEST(ExactFit, FingersMapFromTheirNormalisedPosition) {
    EXPECT_EQ(engine::fingerToDesign(0.0f, 1.0f, kDesign), Vec2(0.0f, 0.0f));
    EXPECT_EQ(engine::fingerToDesign(1.0f, 0.0f, kDesign), Vec2(768.0f, 1024.0f));
    EXPECT_EQ(engine::fingerToDesign(0.5f, 0.25f, kDesign), Vec2(384.0f, 768.0f));
    // Some touch screens report a hair outside 0..1 at their edges.
    EXPECT_EQ(engine::fingerToDesign(-0.01f, 1.02f, kDesign), Vec2(0.0f, 0.0f));
}

TEST(ExactFit, TheWindowOpensAtTheLargestPortraitSizeThatFits) {
    struct Case {
        engine::PixelSize usable;
        engine::PixelSize window;
    };
    const Case cases[] = {
        {{1920, 1040}, {744, 992}},  // a landscape desktop: the height decides
        {{1280, 1024}, {732, 976}},
        {{600, 1400}, {600, 800}},  // a narrow screen: the width decides
        {{100, 100}, engine::kMinimumWindowSize},
    };
    for (const Case& c : cases) {
        const engine::PixelSize window = engine::largestPortraitWindow(c.usable);
        EXPECT_EQ(window.width, c.window.width) << c.usable.width << "x" << c.usable.height;
        EXPECT_EQ(window.height, c.window.height) << c.usable.width << "x" << c.usable.height;
        EXPECT_EQ(window.width * 4, window.height * 3);
    }
}

TEST(ExactFit, ARememberedSizeIsUsedOnlyWhileItFitsTheScreen) {
    const engine::PixelSize screen{1280, 1024};
    EXPECT_TRUE(engine::windowSizeFits({1000, 500}, screen));
    EXPECT_FALSE(engine::windowSizeFits({1400, 900}, screen));
    EXPECT_FALSE(engine::windowSizeFits({0, 0}, screen));
    EXPECT_FALSE(engine::windowSizeFits({100, 100}, screen));
}

}  // namespace

namespace {

TEST(Letterbox, TheDesignKeepsItsShapeCentredBetweenBarsAndTouchesMapBackThroughThem) {
    const struct {
        Size window;
        float scale;
        Vec2 offset;  // of the design area's top-left corner, in window pixels
    } cases[] = {
        {{1024.0f, 768.0f}, 0.75f, {224.0f, 0.0f}},  // wide: bars left and right
        {{768.0f, 2048.0f}, 1.0f, {0.0f, 512.0f}},   // tall: bars above and below
        {{1536.0f, 2048.0f}, 2.0f, {0.0f, 0.0f}},    // 3:4: no bars, as the exact fit
    };
    for (const auto& c : cases) {
        const engine::DesignFit fit(kDesign, c.window, engine::FitMode::Letterbox);
        EXPECT_EQ(fit.scaleX(), c.scale);
        EXPECT_EQ(fit.scaleY(), c.scale);
        EXPECT_EQ(fit.viewport(), engine::Rect(c.offset.x, c.offset.y, 768.0f * c.scale, 1024.0f * c.scale));
        EXPECT_EQ(fit.designToTarget({0.0f, 1024.0f}), c.offset);
        EXPECT_EQ(fit.designToTarget({768.0f, 0.0f}), c.offset + Vec2(768.0f, 1024.0f) * c.scale);
        for (Vec2 design : {Vec2(384.0f, 512.0f), Vec2(43.2f, 981.3f), Vec2(-100.0f, 20.0f)}) {
            const Vec2 back = fit.targetToDesign(fit.designToTarget(design));
            EXPECT_NEAR(back.x, design.x, 1e-3f);
            EXPECT_NEAR(back.y, design.y, 1e-3f);
        }
    }
    // A click on the left bar of a wide window lies left of the design area.
    const engine::DesignFit wide(kDesign, {1024.0f, 768.0f}, engine::FitMode::Letterbox);
    EXPECT_LT(wide.targetToDesign({100.0f, 384.0f}).x, 0.0f);
    engine::FitMode mode = engine::FitMode::Exact;
    EXPECT_TRUE(engine::parseFitMode("letterbox", mode));
    EXPECT_EQ(mode, engine::FitMode::Letterbox);
    EXPECT_FALSE(engine::parseFitMode("Letterbox", mode));
}

}  // namespace
