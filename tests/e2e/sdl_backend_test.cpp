// The SDL backend drawing off screen (dummy video driver, software renderer):
// exact fit in real pixels, blending, batching across textures, and text
// sizes that agree with the headless backend's.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <sys/stat.h>

#include <memory>

#include "../engine/picture_bytes.h"
#include "e2e_support.h"
#include "engine/draw.h"
#include "headless_backend.h"
#include "sdl_backend.h"

namespace {

using engine::Color4B;
using engine::DrawContext;
using engine::DrawList;
using engine::Rect;

class SdlBackendTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::SdlBackendOptions options;
        options.headless = true;
        std::string error;
        backend = engine::SdlBackend::create(options, error);
        ASSERT_NE(backend, nullptr) << error;
    }

    void addRect(const Rect& rect, Color4B colour, engine::TextureId texture = engine::kNoTexture) {
        DrawContext(list).addTexturedRect(texture, engine::AffineTransform::identity(), rect, 0.0f, 0.0f,
                                          1.0f, 1.0f, colour);
    }

    e2e::Picture shoot(engine::PixelSize size = {768, 1024}) {
        std::string error;
        EXPECT_TRUE(backend->saveScreenshot(list, folder.file("shot.png"), error, size)) << error;
        return e2e::Picture(folder.file("shot.png"));
    }

    e2e::TempFolder folder;
    std::unique_ptr<engine::SdlBackend> backend;
    DrawList list;
};

TEST_F(SdlBackendTest, CornersOfTheDesignAreaLandInTheCornersOfAPictureThatIsNot3By4) {
    addRect({0.0f, 0.0f, 96.0f, 128.0f}, {255, 0, 0, 255});      // bottom-left eighth
    addRect({672.0f, 896.0f, 96.0f, 128.0f}, {0, 0, 255, 255});  // top-right eighth
    const e2e::Picture picture = shoot({1000, 500});
    ASSERT_EQ(picture.width(), 1000);
    ASSERT_EQ(picture.height(), 500);
    // 96 x 128 points of 768 x 1024 is 125 x 62.5 pixels of 1000 x 500.
    EXPECT_TRUE(e2e::near(picture.at(2, 497), engine::Color3B(255, 0, 0)));
    EXPECT_TRUE(e2e::near(picture.at(120, 440), engine::Color3B(255, 0, 0)));
    EXPECT_TRUE(e2e::near(picture.at(130, 497), engine::Color3B(0, 0, 0)));
    EXPECT_TRUE(e2e::near(picture.at(120, 430), engine::Color3B(0, 0, 0)));
    EXPECT_TRUE(e2e::near(picture.at(997, 2), engine::Color3B(0, 0, 255)));
    EXPECT_TRUE(e2e::near(picture.at(880, 60), engine::Color3B(0, 0, 255)));
    EXPECT_TRUE(e2e::near(picture.at(870, 2), engine::Color3B(0, 0, 0)));
}

TEST_F(SdlBackendTest, LetterboxedThePictureKeepsItsShapeBetweenBlackBarsAndNothingSpillsOntoThem) {
    backend->setFitMode(engine::FitMode::Letterbox);
    addRect({0.0f, 0.0f, 768.0f, 1024.0f}, {0, 160, 0, 255});       // the whole design area
    addRect({-300.0f, 400.0f, 1368.0f, 100.0f}, {255, 0, 0, 255});  // wider than it: clipped at its sides
    const e2e::Picture picture = shoot({1000, 500});
    // 500 high: a scale of 500 / 1024, so the area is 375 wide from x = 312.5.
    EXPECT_TRUE(e2e::near(picture.at(300, 250), engine::Color3B(0, 0, 0)));
    EXPECT_TRUE(e2e::near(picture.at(700, 250), engine::Color3B(0, 0, 0)));
    EXPECT_TRUE(e2e::near(picture.at(316, 10), engine::Color3B(0, 160, 0)));
    EXPECT_TRUE(e2e::near(picture.at(684, 490), engine::Color3B(0, 160, 0)));
    EXPECT_TRUE(e2e::near(picture.at(500, 278), engine::Color3B(255, 0, 0)));
    EXPECT_TRUE(e2e::near(picture.at(100, 278), engine::Color3B(0, 0, 0)));
    EXPECT_TRUE(e2e::near(picture.at(900, 278), engine::Color3B(0, 0, 0)));
}

TEST_F(SdlBackendTest, TranslucentQuadsBlendOverWhatIsBelow) {
    addRect({0.0f, 0.0f, 768.0f, 1024.0f}, {255, 255, 255, 255});
    addRect({0.0f, 0.0f, 384.0f, 1024.0f}, {0, 0, 0, 128});  // half way through a fade to black
    const e2e::Picture picture = shoot();
    EXPECT_TRUE(e2e::near(picture.atDesign(100.0f, 500.0f), engine::Color3B(127, 127, 127), 3));
    EXPECT_TRUE(e2e::near(picture.atDesign(600.0f, 500.0f), engine::Color3B(255, 255, 255)));
}

TEST_F(SdlBackendTest, PicturesAreTintedByTheVertexColourAndDrawnInListOrder) {
    // A white picture of the text, tinted: the tint is what shows.
    engine::TextRequest request;
    request.text = "\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88";  // full blocks: solid glyphs
    request.fontSize = 40.0f;
    const engine::ImageInfo text = backend->renderText(request);
    ASSERT_NE(text.id, engine::kNoTexture);
    addRect({0.0f, 0.0f, 768.0f, 1024.0f}, {0, 0, 0, 255});
    addRect({100.0f, 100.0f, 568.0f, 824.0f}, {0, 255, 0, 255}, text.id);
    addRect({0.0f, 0.0f, 50.0f, 50.0f}, {255, 0, 0, 255});  // a flat quad after a textured one
    const e2e::Picture picture = shoot();
    EXPECT_TRUE(e2e::near(picture.atDesign(384.0f, 512.0f), engine::Color3B(0, 255, 0), 8));
    EXPECT_TRUE(e2e::near(picture.atDesign(10.0f, 10.0f), engine::Color3B(255, 0, 0)));
    EXPECT_TRUE(e2e::near(picture.atDesign(700.0f, 1000.0f), engine::Color3B(0, 0, 0)));

    // A released texture is skipped, not drawn as something else.
    backend->releaseTexture(text.id);
    const e2e::Picture after = shoot();
    EXPECT_TRUE(e2e::near(after.atDesign(384.0f, 512.0f), engine::Color3B(0, 0, 0)));
}

TEST_F(SdlBackendTest, TextSizesAgreeWithTheHeadlessBackend) {
    engine::HeadlessBackend headless;
    struct Case {
        std::string text;
        float box_width;
        float box_height;
        engine::TextHAlign align;
    };
    const Case cases[] = {
        {"Wobbity", 0.0f, 0.0f, engine::TextHAlign::Left},
        {"Tap to flip gravity and climb the other wall", 200.0f, 0.0f, engine::TextHAlign::Center},
        {"Level 3", 300.0f, 80.0f, engine::TextHAlign::Right},
        {"", 0.0f, 0.0f, engine::TextHAlign::Left},
    };
    for (const Case& c : cases) {
        engine::TextRequest request;
        request.text = c.text;
        request.fontSize = 28.0f;
        request.boxWidth = c.box_width;
        request.boxHeight = c.box_height;
        request.hAlign = c.align;
        const engine::ImageInfo drawn = backend->renderText(request);
        const engine::ImageInfo laidOut = headless.renderText(request);
        EXPECT_NE(drawn.id, engine::kNoTexture) << c.text;
        EXPECT_EQ(drawn.width, laidOut.width) << c.text;
        EXPECT_EQ(drawn.height, laidOut.height) << c.text;
        backend->releaseTexture(drawn.id);
    }
}

// A picture as large as the screen, drawn over all of it: the software
// renderer's triangles go wrong at this size unless the quad is cut up.
TEST_F(SdlBackendTest, AFullScreenPictureLandsWhereItShould) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 768, 1024, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(surface, nullptr);
    const engine::Color3B quadrants[4] = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {200, 200, 30}};
    for (int i = 0; i < 4; ++i) {
        SDL_Rect quarter{(i % 2) * 384, (i / 2) * 512, 384,
                         512};  // top-left, top-right, bottom-left, bottom-right
        SDL_FillRect(surface, &quarter,
                     SDL_MapRGBA(surface->format, quadrants[i].r, quadrants[i].g, quadrants[i].b, 255));
    }
    const std::string path = folder.file("quadrants.png");
    ASSERT_EQ(IMG_SavePNG(surface, path.c_str()), 0);
    SDL_FreeSurface(surface);
    const engine::ImageInfo info = backend->loadImage(path);
    ASSERT_EQ(info.width, 768);
    addRect({0.0f, 0.0f, 768.0f, 1024.0f}, {255, 255, 255, 255}, info.id);
    const e2e::Picture shot = shoot();
    for (float x = 8.0f; x < 768.0f; x += 48.0f) {
        for (float y = 8.0f; y < 1024.0f; y += 48.0f) {
            const int quadrant = (x < 384.0f ? 0 : 1) + (y < 512.0f ? 2 : 0);
            EXPECT_TRUE(e2e::near(shot.atDesign(x, y), quadrants[quadrant], 4)) << x << ", " << y;
        }
    }
}

TEST_F(SdlBackendTest, AMissingPictureGivesNoTexture) {
    EXPECT_EQ(backend->loadImage(folder.file("missing.png")).id, engine::kNoTexture);
}

// The window's backend reads the size from the header before it decodes, as
// the headless one does, and never opens a FIFO for reading.
TEST_F(SdlBackendTest, PicturesOverTheLimitsAndSpecialFilesGiveNoTextureAndAreNeverDecoded) {
    const std::string fifo = folder.file("fifo.png");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path :
         {folder.write("bomb.png", picture_bytes::pngSizeBomb()),
          folder.write("wide.png", picture_bytes::png(2, 4097)),
          folder.write("bomb.jpg", picture_bytes::jpegHeader(65535, 65535)), fifo}) {
        EXPECT_EQ(backend->loadImage(path).id, engine::kNoTexture) << path;
    }
    const engine::ImageInfo tall = backend->loadImage(folder.write("tall.png", picture_bytes::png(2, 4096)));
    EXPECT_NE(tall.id, engine::kNoTexture);
    EXPECT_EQ(tall.height, 4096);
}

// Sound and font decoders open their files by path: a FIFO given to them
// must fail at once, in both backends, instead of waiting for a writer.
TEST_F(SdlBackendTest, AFifoGivenAsASoundOrAFontIsNeverWaitedOn) {
    const std::string fifo = folder.file("fifo.ttf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    engine::TextRequest request;
    request.fontPath = fifo;
    request.text = "Wobbity";
    engine::HeadlessBackend headless;
    backend->renderText(request);
    EXPECT_EQ(headless.renderText(request).width, 0);
    backend->playEffect(fifo, false, 1.0f, 0.0f, 1.0f);
    backend->playMusic(fifo, false);
}

// Where two pictures of one size first differ, or "" when they are the same pixel for pixel.
std::string firstDifference(const e2e::Picture& a, const e2e::Picture& b, int width, int height) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!e2e::near(a.at(x, y), b.at(x, y), 0))
                return "first differs at " + std::to_string(x) + "," + std::to_string(y);
        }
    }
    return "";
}

// A picture drawn unturned at one size other than its own (every picture in
// a window of another size) is drawn, after a few draws at that size, from a
// copy made once at it and mirrored as it is drawn: the same pixels as the
// linear stretch it replaces. Large pictures' copies are scaled on a thread
// (the background, the pop-ups' backdrop, the closing doors: one mirrored,
// one sliding out, their opaque rows copied unblended), the others' made in
// the frame, one a frame (wall pieces, hearts: tinted, translucent, mirrored
// each way, over an edge). Text, and an opaque picture drawn translucent,
// blend by other arithmetic than a copy would: they keep being stretched.
TEST_F(SdlBackendTest, PicturesKeptAtOneSizeLookTheSameFromTheirScaledCopies) {
    const std::string dir = WOBBITY_RESOURCES_DIR;
    const engine::ImageInfo background = backend->loadImage(dir + "/GAMEPLAY/Bg512.jpg");
    const engine::ImageInfo backdrop = backend->loadImage(dir + "/GAME_PAUSE/TransparentBasePopups.png");
    const engine::ImageInfo door = backend->loadImage(dir + "/MENU_IMAGES/ClosingBar.png");
    const engine::ImageInfo path = backend->loadImage(dir + "/GAMEPLAY/PathLeft.png");
    const engine::ImageInfo heart = backend->loadImage(dir + "/GAMEPLAY/Heart.png");
    engine::TextRequest words;
    words.fontPath = dir + "/Almonte.ttf";
    words.fontSize = 40.0f;
    words.text = "Watch best run";
    const engine::ImageInfo label = backend->renderText(words);
    for (const engine::ImageInfo* info : {&background, &backdrop, &door, &path, &heart, &label})
        ASSERT_NE(info->id, engine::kNoTexture);
    const auto add = [&](engine::TextureId texture, const Rect& rect, bool across, bool upDown,
                         Color4B tint = {255, 255, 255, 255}) {
        DrawContext(list).addTexturedRect(texture, engine::AffineTransform::identity(), rect,
                                          across ? 1.0f : 0.0f, upDown ? 1.0f : 0.0f, across ? 0.0f : 1.0f,
                                          upDown ? 0.0f : 1.0f, tint);
    };
    add(background.id, {0.0f, -300.0f, 768.0f, 1024.0f}, false, false);
    add(background.id, {0.0f, 724.0f, 768.0f, 1024.0f}, false, false);
    add(engine::kNoTexture, {100.0f, 100.0f, 500.0f, 700.0f}, false, false, {40, 160, 220, 255});
    add(door.id, {0.0f, 0.0f, 384.0f, 1024.0f}, false, false);
    add(door.id, {384.0f, 0.0f, 384.0f, 1024.0f}, true, false);
    add(door.id, {-200.3f, 10.6f, 384.0f, 1024.0f}, false, false);  // sliding out, over two edges
    add(path.id, {-40.3f, 20.3f, 94.0f, 273.0f}, false, false);
    add(path.id, {673.0f, 23.0f, 94.0f, 273.0f}, true, false);
    add(path.id, {673.0f, 296.0f, 94.0f, 273.0f}, true, false);
    add(heart.id, {150.3f, 780.3f, 40.0f, 40.0f}, false, true, {255, 128, 64, 255});
    add(heart.id, {250.3f, 780.3f, 40.0f, 40.0f}, true, true, {255, 255, 255, 128});
    add(path.id, {400.3f, 500.3f, 94.0f, 273.0f}, false, false, {255, 255, 255, 200});
    const float labelWidth = static_cast<float>(label.width) * 0.72f,
                labelHeight = static_cast<float>(label.height) * 0.72f;
    add(label.id, {202.3f, 140.3f, labelWidth, labelHeight}, false, false, {0, 0, 0, 171});  // its shadow
    add(label.id, {200.3f, 142.3f, labelWidth, labelHeight}, false, false);
    add(backdrop.id, {0.0f, 0.0f, 768.0f, 1024.0f}, false, false);
    const engine::PixelSize window{789, 1052};
    const e2e::Picture stretched = shoot(window);
    // The large pictures' copies are scaled off the game's thread, one small picture's made a frame.
    for (int frame = 0; frame < 8; ++frame) {
        backend->finishScaledCopies();
        shoot(window);
    }
    EXPECT_EQ(backend->getPrescaledCount(), 8u);  // each picture once for each mirroring it is drawn with
    EXPECT_EQ(firstDifference(shoot(window), stretched, window.width, window.height), "");
}

// Letterboxed, a picture's copy made in the frame leaves the black bars as they were.
TEST_F(SdlBackendTest, ACopyMadeInTheFrameKeepsTheLetterboxBars) {
    engine::SdlBackendOptions options;
    options.headless = true;
    options.fit = engine::FitMode::Letterbox;
    std::string error;
    backend = engine::SdlBackend::create(options, error);
    ASSERT_NE(backend, nullptr) << error;
    const engine::ImageInfo path =
        backend->loadImage(std::string(WOBBITY_RESOURCES_DIR) + "/GAMEPLAY/PathLeft.png");
    ASSERT_NE(path.id, engine::kNoTexture);
    addRect({-60.3f, 20.3f, 94.0f, 273.0f}, {255, 255, 255, 255}, path.id);
    addRect({-60.3f, 400.3f, 94.0f, 273.0f}, {255, 255, 255, 255}, path.id);
    const engine::PixelSize size{900, 1052};
    const e2e::Picture first = shoot(size);
    EXPECT_TRUE(e2e::near(first.at(20, 500), engine::Color3B(0, 0, 0), 0));  // the left bar
    for (int frame = 1; frame < 4; ++frame)                                  // the copy is made in the second
        EXPECT_EQ(firstDifference(shoot(size), first, size.width, size.height), "") << "frame " << frame;
    EXPECT_EQ(backend->getPrescaledCount(), 1u);
}

// The software renderer copies an unturned, unmirrored picture with
// SDL_RenderCopyF; every picture whose edges are not within a hair of a whole
// pixel comes out as it did through SDL_RenderCopyExF: turned, mirrored,
// tinted, translucent, part of a picture, stretched, opaque, clipped at each edge.
TEST_F(SdlBackendTest, PicturesLookTheSameThroughThePlainCopyAsThroughTheTurningCopy) {
    const std::string dir = WOBBITY_RESOURCES_DIR;
    const engine::ImageInfo heart = backend->loadImage(dir + "/GAMEPLAY/Heart.png");    // alpha
    const engine::ImageInfo path = backend->loadImage(dir + "/GAMEPLAY/PathLeft.png");  // opaque
    ASSERT_NE(heart.id, engine::kNoTexture);
    ASSERT_NE(path.id, engine::kNoTexture);
    struct Case {
        engine::TextureId texture;
        Rect rect;  // design points; in a 789 x 1052 window no edge lands near a whole pixel
        float turn;
        float u0, v0, u1, v1;
        Color4B tint;
    };
    const Color4B white{255, 255, 255, 255};
    const Case cases[] = {
        {heart.id, {50.3f, 900.3f, 40.0f, 40.0f}, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, white},
        {heart.id, {150.3f, 900.3f, 40.0f, 40.0f}, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, {255, 128, 64, 255}},
        {heart.id, {250.3f, 900.3f, 40.0f, 40.0f}, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, {255, 255, 255, 128}},
        {heart.id, {350.3f, 900.3f, 40.0f, 40.0f}, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, white},  // mirrored
        {heart.id, {450.3f, 900.3f, 40.0f, 40.0f}, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, white},  // upside down
        {heart.id, {550.3f, 900.3f, 40.0f, 40.0f}, 30.0f, 0.0f, 0.0f, 1.0f, 1.0f, white},
        {heart.id, {650.3f, 900.3f, 40.0f, 40.0f}, 90.0f, 0.0f, 0.0f, 1.0f, 1.0f, white},
        {heart.id, {50.3f, 780.3f, 40.0f, 40.0f}, 180.0f, 0.0f, 0.0f, 1.0f, 1.0f, {90, 200, 255, 200}},
        {heart.id, {150.3f, 780.3f, 60.7f, 33.1f}, 0.0f, 0.25f, 0.0f, 0.75f, 0.5f, white},  // a part
        {heart.id, {250.3f, 760.3f, 71.3f, 55.9f}, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, white},    // stretched
        {path.id, {350.3f, 600.3f, 94.0f, 273.0f}, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, white},    // unblended
        {path.id, {470.3f, 600.3f, 47.0f, 136.5f}, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, {255, 255, 255, 200}},
        {path.id, {600.3f, 500.3f, 47.0f, 136.0f}, 15.0f, 0.0f, 0.0f, 1.0f, 1.0f, white},
        {heart.id, {-15.3f, 400.3f, 40.0f, 40.0f}, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, white},   // left edge
        {heart.id, {100.3f, 1004.3f, 40.0f, 40.0f}, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, white},  // top edge
        {path.id, {730.3f, 200.3f, 94.0f, 273.0f}, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, white},   // right edge
        {heart.id, {300.3f, -20.3f, 40.0f, 40.0f}, 45.0f, 0.0f, 0.0f, 1.0f, 1.0f, white},  // bottom edge
        {path.id, {-40.3f, -100.3f, 94.0f, 273.0f}, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, white},  // corner, mirrored
    };
    addRect({0.0f, 0.0f, 768.0f, 1024.0f}, {60, 90, 120, 255});
    for (const Case& c : cases) {
        const float cx = c.rect.origin.x + c.rect.size.width * 0.5f,
                    cy = c.rect.origin.y + c.rect.size.height * 0.5f;
        const engine::AffineTransform turn = engine::AffineTransform::translation(cx, cy) *
                                             engine::AffineTransform::rotationClockwise(c.turn) *
                                             engine::AffineTransform::translation(-cx, -cy);
        DrawContext(list).addTexturedRect(c.texture, turn, c.rect, c.u0, c.v0, c.u1, c.v1, c.tint);
    }
    const engine::PixelSize window{789, 1052};
    backend->setWholePixelCopies(false);
    const e2e::Picture before = shoot(window);
    backend->setWholePixelCopies(true);
    const e2e::Picture now = shoot(window);
    EXPECT_EQ(firstDifference(now, before, window.width, window.height), "");
}

// A picture placed to cover whole pixels of a 789 x 1052 window (testsprite2's
// sprites: their own size, at whole pixels) comes out a hair off them after
// the fit's float arithmetic, and the software renderer truncates: it used to
// lose a row or column and filter the picture down to it. It is now copied at
// its own pixels, as it is at the design size where the fit is exact.
TEST_F(SdlBackendTest, APictureMeantForWholePixelsIsCopiedAtItsOwnPixels) {
    const engine::ImageInfo heart =
        backend->loadImage(std::string(WOBBITY_RESOURCES_DIR) + "/GAMEPLAY/Heart.png");
    ASSERT_NE(heart.id, engine::kNoTexture);
    const auto sprites = [&](float toDesign) {
        list.clear();
        for (int i = 0; i < 30; ++i) {
            const float x = static_cast<float>(20 + (i % 6) * 120 + i),
                        y = static_cast<float>(20 + (i / 6) * 150 + 2 * i);  // pixels, top left
            const float size = static_cast<float>(heart.width) * toDesign;
            addRect({x * toDesign, 1024.0f - (y + static_cast<float>(heart.height)) * toDesign, size, size},
                    {255, 255, 255, 255}, heart.id);
        }
    };
    sprites(1.0f);
    const e2e::Picture exact = shoot();
    sprites(768.0f / 789.0f);
    backend->setWholePixelCopies(false);
    const e2e::Picture truncated = shoot({789, 1052});
    backend->setWholePixelCopies(true);
    const e2e::Picture window = shoot({789, 1052});
    EXPECT_EQ(firstDifference(window, exact, 768, 1024), "");
    // The case this is about: through the plain truncation some sprites lose a pixel.
    EXPECT_NE(firstDifference(truncated, exact, 768, 1024), "");
}

// In a window of another size than the design, a full-screen picture's copy at
// the window's size is scaled as soon as the picture is loaded: its very first
// draw (the pop-ups' backdrop in the frame that ends a level) is a blit of it,
// with the pixels of the stretch it replaces.
TEST_F(SdlBackendTest, AFullScreenPictureInAWindowOfAnotherSizeIsDrawnFromItsCopyAtOnce) {
    engine::SdlBackendOptions options;
    options.windowSize = {789, 1052};
    std::string error;
    std::unique_ptr<engine::SdlBackend> window = engine::SdlBackend::create(options, error);
    ASSERT_NE(window, nullptr) << error;
    const std::string path = std::string(WOBBITY_RESOURCES_DIR) + "/GAME_PAUSE/TransparentBasePopups.png";
    const engine::ImageInfo backdrop = window->loadImage(path);
    ASSERT_NE(backdrop.id, engine::kNoTexture);
    addRect({0.0f, 0.0f, 768.0f, 1024.0f}, {255, 255, 255, 255}, backdrop.id);
    window->finishScaledCopies();
    window->render(list);
    EXPECT_EQ(window->getPrescaledCount(), 1u);
    std::vector<std::uint8_t> fromCopy;
    engine::PixelSize size;
    ASSERT_TRUE(window->readWindowPixels(fromCopy, size));
    ASSERT_NE(size.width, 768);  // the window fits the dummy display: another size all the same

    // The stretch, as a picture loaded without its kept pixels is drawn on its first frames.
    window->releaseTexture(backdrop.id);
    const engine::ImageInfo again = backend->loadImage(path);  // headless: no copy ahead
    ASSERT_NE(again.id, engine::kNoTexture);
    EXPECT_EQ(backend->getPrescaledCount(), 0u);
    list.clear();
    addRect({0.0f, 0.0f, 768.0f, 1024.0f}, {255, 255, 255, 255}, again.id);
    const e2e::Picture stretched = shoot(size);
    for (int y = 0; y < size.height; y += 3) {
        for (int x = 0; x < size.width; x += 3) {
            const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(size.width) +
                                    static_cast<std::size_t>(x)) *
                                   3;
            const engine::Color3B copied{fromCopy[at], fromCopy[at + 1], fromCopy[at + 2]};
            ASSERT_TRUE(e2e::near(copied, stretched.at(x, y), 0)) << x << "," << y;
        }
    }
}

// A tune decoded as an effect took a frame of 15 to 27 ms and held megabytes.
TEST_F(SdlBackendTest, PreloadsDecodeEffectsOffTheFrameButNeverATuneMarkedOrPlayedAsMusic) {
    const std::string dir = WOBBITY_RESOURCES_DIR;
    const std::string click = dir + "/sfx_click.mp3", menuTune = dir + "/wobbity_menutune.mp3",
                      gameTune = dir + "/wobbity_GameTune.mp3", points = dir + "/sfx_points.mp3";
    for (const std::string& sound : {click, menuTune, gameTune, points}) backend->preloadEffect(sound);
    backend->preloadMusic(menuTune);
    backend->playMusic(gameTune, false);
    backend->render(list);  // the first decode starts; the frame does not wait for it
    EXPECT_FALSE(backend->isEffectDecoded(points));
    backend->finishSoundPreloads();
    EXPECT_TRUE(backend->isEffectDecoded(click));
    EXPECT_TRUE(backend->isEffectDecoded(points));
    EXPECT_FALSE(backend->isEffectDecoded(menuTune));
    EXPECT_FALSE(backend->isEffectDecoded(gameTune));
}

// Decoded ahead on a thread of their own, pictures come out as they would when loaded plainly.
TEST_F(SdlBackendTest, APrefetchedPictureDrawsLikeOneLoadedPlainly) {
    const std::string picture = std::string(WOBBITY_RESOURCES_DIR) + "/GAME_PAUSE/PopupBase.png";
    const engine::ImageInfo plain = backend->loadImage(picture);
    backend->prefetchImage(picture);
    backend->prefetchImage(folder.file("missing.png"));
    const engine::ImageInfo early = backend->loadImage(picture);
    EXPECT_EQ(backend->loadImage(folder.file("missing.png")).id, engine::kNoTexture);
    ASSERT_NE(plain.id, engine::kNoTexture);
    ASSERT_NE(early.id, engine::kNoTexture);
    EXPECT_EQ(early.width, plain.width);
    EXPECT_EQ(early.height, plain.height);
    addRect({0.0f, 0.0f, 768.0f, 512.0f}, {255, 255, 255, 255}, plain.id);
    addRect({0.0f, 512.0f, 768.0f, 512.0f}, {255, 255, 255, 255}, early.id);
    const e2e::Picture shot = shoot();
    for (int y = 0; y < 512; y += 7) {
        for (int x = 0; x < 768; x += 5)
            ASSERT_TRUE(e2e::near(shot.at(x, y), shot.at(x, y + 512), 0)) << x << "," << y;
    }
}

TEST_F(SdlBackendTest, HeadlessMusicStateFollowsTheCalls) {
    backend->playMusic(folder.file("missing.mp3"), false);
    EXPECT_TRUE(backend->isMusicPlaying());
    backend->pauseMusic();
    EXPECT_FALSE(backend->isMusicPlaying());
    backend->resumeMusic();
    EXPECT_TRUE(backend->isMusicPlaying());
    backend->stopMusic();
    EXPECT_FALSE(backend->isMusicPlaying());
    backend->resumeMusic();  // nothing paused, nothing resumed
    EXPECT_FALSE(backend->isMusicPlaying());
}

}  // namespace
