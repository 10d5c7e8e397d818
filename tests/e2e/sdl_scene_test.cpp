// Scenes of the real engine drawn by the SDL backend: sprites turned,
// mirrored, faded and scaled, and the fade through black between scenes.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "e2e_support.h"
#include "engine/actions.h"
#include "engine/director.h"
#include "engine/scene.h"
#include "engine/sprite.h"
#include "sdl_backend.h"

namespace {

using engine::Color3B;
using engine::Director;

constexpr float kFrame = 1.0f / 60.0f;
const Color3B kRed{255, 0, 0};
const Color3B kBlue{0, 0, 255};

class SdlSceneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::SdlBackendOptions options;
        options.headless = true;
        std::string error;
        auto made = engine::SdlBackend::create(options, error);
        ASSERT_NE(made, nullptr) << error;
        backend = made.get();
        Director::getInstance()->setBackend(std::move(made));
        writeHalvesPicture();
    }
    void TearDown() override { Director::getInstance()->reset(); }

    // 64 x 32 pixels: the left half red, the right half blue.
    void writeHalvesPicture() {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 32, 32, SDL_PIXELFORMAT_RGBA32);
        ASSERT_NE(surface, nullptr);
        SDL_Rect left{0, 0, 32, 32}, right{32, 0, 32, 32};
        SDL_FillRect(surface, &left, SDL_MapRGBA(surface->format, 255, 0, 0, 255));
        SDL_FillRect(surface, &right, SDL_MapRGBA(surface->format, 0, 0, 255, 255));
        picture = folder.file("halves.png");
        EXPECT_EQ(IMG_SavePNG(surface, picture.c_str()), 0);
        SDL_FreeSurface(surface);
    }

    engine::Sprite* halves(engine::Scene* scene, engine::Vec2 at) {
        engine::Sprite* sprite = engine::Sprite::create(picture);
        sprite->setPosition(at);
        sprite->setScale(2.0f);  // 128 x 64 points
        scene->addChild(sprite);
        return sprite;
    }

    e2e::Picture shoot() {
        std::string error;
        EXPECT_TRUE(
            backend->saveScreenshot(Director::getInstance()->getLastDrawList(), folder.file("s.png"), error))
            << error;
        return e2e::Picture(folder.file("s.png"));
    }

    e2e::TempFolder folder;
    std::string picture;
    engine::SdlBackend* backend = nullptr;  // the director owns it
};

TEST_F(SdlSceneTest, SpritesAreScaledMirroredTurnedAndFaded) {
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(engine::LayerColor::create({0, 0, 0, 255}));
    halves(scene, {200.0f, 800.0f});
    halves(scene, {600.0f, 800.0f})->setFlippedX(true);
    halves(scene, {200.0f, 300.0f})->setRotation(180.0f);
    halves(scene, {600.0f, 300.0f})->setOpacity(128);
    Director::getInstance()->runWithScene(scene);
    Director::getInstance()->mainLoop(kFrame);

    const e2e::Picture shot = shoot();
    // 30 points either side of each centre is well inside a half of 64 points.
    EXPECT_TRUE(e2e::near(shot.atDesign(170.0f, 800.0f), kRed));
    EXPECT_TRUE(e2e::near(shot.atDesign(230.0f, 800.0f), kBlue));
    EXPECT_TRUE(e2e::near(shot.atDesign(570.0f, 800.0f), kBlue));  // mirrored
    EXPECT_TRUE(e2e::near(shot.atDesign(630.0f, 800.0f), kRed));
    EXPECT_TRUE(e2e::near(shot.atDesign(170.0f, 300.0f), kBlue));  // turned half way round
    EXPECT_TRUE(e2e::near(shot.atDesign(230.0f, 300.0f), kRed));
    EXPECT_TRUE(e2e::near(shot.atDesign(570.0f, 300.0f), Color3B(128, 0, 0), 3));  // half opaque
    // Scaled to 128 points wide: 70 points from the centre is outside.
    EXPECT_TRUE(e2e::near(shot.atDesign(130.0f, 800.0f), Color3B(0, 0, 0)));
    EXPECT_TRUE(e2e::near(shot.atDesign(200.0f, 840.0f), Color3B(0, 0, 0)));
}

TEST_F(SdlSceneTest, AFadeGoesThroughBlackAndComesOutOnTheNewScene) {
    engine::Scene* first = engine::Scene::create();
    first->addChild(engine::LayerColor::create({255, 255, 255, 255}));
    Director* director = Director::getInstance();
    director->runWithScene(first);
    director->mainLoop(kFrame);
    EXPECT_TRUE(e2e::near(shoot().atDesign(384.0f, 512.0f), Color3B(255, 255, 255)));

    engine::Scene* second = engine::Scene::create();
    second->addChild(engine::LayerColor::create({0, 200, 0, 255}));
    director->replaceScene(second, 1.0f);
    for (int i = 0; i < 30; ++i) director->mainLoop(kFrame);  // the middle of the fade
    EXPECT_TRUE(e2e::near(shoot().atDesign(384.0f, 512.0f), Color3B(0, 0, 0), 10));
    for (int i = 0; i < 31; ++i) director->mainLoop(kFrame);
    EXPECT_TRUE(e2e::near(shoot().atDesign(384.0f, 512.0f), Color3B(0, 200, 0)));
}

// In a window (dummy video driver) a frame that would look like the last one is
// not drawn: the window keeps its picture, pixel for pixel, and what does
// change (an action, a new fit of the window) is drawn.
class SdlWindowRedrawTest : public SdlSceneTest {
  protected:
    void SetUp() override {
        engine::SdlBackendOptions options;
        options.windowSize = {400, 400};  // not 3:4, so a letterbox looks different
        std::string error;
        auto made = engine::SdlBackend::create(options, error);
        ASSERT_NE(made, nullptr) << error;
        backend = made.get();
        Director::getInstance()->setBackend(std::move(made));
        Director::getInstance()->setDrawOnlyOnChange(true);
        writeHalvesPicture();
    }
    std::vector<std::uint8_t> window() {
        std::vector<std::uint8_t> rgb;
        engine::PixelSize size;
        EXPECT_TRUE(backend->readWindowPixels(rgb, size));
        return rgb;
    }
    int drawnIn(int frames) {
        int drawn = 0;
        for (int i = 0; i < frames; ++i) {
            Director::getInstance()->mainLoop(kFrame);
            drawn += Director::getInstance()->wasLastFrameDrawn() ? 1 : 0;
        }
        return drawn;
    }
};

TEST_F(SdlWindowRedrawTest, AStillSceneKeepsItsPictureAndAMovingOneIsDrawn) {
    engine::Scene* scene = engine::Scene::create();
    engine::Sprite* sprite = halves(scene, {384.0f, 512.0f});
    Director::getInstance()->runWithScene(scene);
    EXPECT_EQ(drawnIn(1), 1);
    const std::vector<std::uint8_t> first = window();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(drawnIn(60), 0);
    EXPECT_TRUE(Director::getInstance()->isIdle());
    EXPECT_TRUE(window() == first) << "the window's picture changed while nothing was drawn";

    sprite->runAction(engine::MoveBy::create(0.25f, {-200.0f, 0.0f}));
    EXPECT_GE(drawnIn(20), 15);
    EXPECT_EQ(drawnIn(10), 0);
    const std::vector<std::uint8_t> moved = window();
    EXPECT_FALSE(moved == first);
    // The picture on screen is the moved scene's, as a fresh window would draw it.
    Director::getInstance()->requestRedraw();
    EXPECT_EQ(drawnIn(1), 1);
    EXPECT_TRUE(window() == moved);

    // A new fit asks for a frame even though the scene is the same.
    backend->setFitMode(engine::FitMode::Letterbox);
    EXPECT_EQ(drawnIn(3), 1);
    EXPECT_FALSE(window() == moved);
}

}  // namespace
