// The pictures fit the game: the sizes its positions and physics rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "resource_tree.h"

namespace wobbity_test {
namespace {

// Checks the game's pictures against sizes and distances written out here, so artwork redrawn at
// another size or drawn off its centre fails by name. The tests walk tables of picture names, get
// each picture through loadOrFail, and compare its dimensions or its pixels with the numbers
// beside the name. SCOPED_TRACE puts the picture's name into each failure inside those loops,
// since one expectation serves many pictures. FixedSize holds a whole picture's size in the first
// test and the size of a single glyph cell in the atlas test. The tests share no state and can run
// in any order.
struct FixedSize {
    const char* name;
    int width;
    int height;
};

// ADD_FAILURE marks the test failed without returning, so a loop over a table goes on to the next
// picture. The caller gets a default Picture in place of the absent one, so more expectations may
// fail for the same name; the message from here is the one to read first.
Picture loadOrFail(const std::string& name) {
    std::optional<Picture> picture = loadPicture(name);
    if (!picture) ADD_FAILURE() << name << " is missing or does not decode";
    return picture.value_or(Picture{});
}

TEST(Pictures, HaveTheSizesTheGameIsLaidOutFor) {
    // The last two are strips of 12 glyphs, written as cells times cell width: 12 * 37 = 444 and
    // 12 * 43 = 516. Their cell sizes appear again in kAtlases and must change together with
    // these.
    const FixedSize kSizes[] = {
        {"GAMEPLAY/PathLeft.png", 94, 273},  // faces at +-46.8, stacked every 273.07
        {"loading.png", 768, 1024},
        {"MENU_IMAGES/MenuScreenBase.png", 768, 1024},
        {"LEVELSELECTION/LevelSelection.png", 768, 1024},
        {"HELP/instructionBg.png", 768, 1024},
        {"GAME_LOST/Credits_Screen.png", 768, 1024},
        {"GAME_PAUSE/TransparentBasePopups.png", 768, 1024},
        {"GAMEPLAY/Bg512.jpg", 768, 1024},
        {"LEVELSELECTION/LevelNumber.png", 12 * 37, 47},
        {"GAME_LOST/ScoreNumStripe.png", 12 * 43, 53},
    };
    for (const FixedSize& size : kSizes) {
        SCOPED_TRACE(size.name);
        const Picture picture = loadOrFail(size.name);
        EXPECT_EQ(picture.width, size.width);
        EXPECT_EQ(picture.height, size.height);
    }
}

// The sensor of each obstacle in pixels: a box (width x height) or a horizontal edge of half-length h.
struct Sensor {
    const char* name;
    // For an edge this is the half-length, not the full width: 89 for Stop.png stands for a bar
    // 178 px long.
    double width;
    // Zero for an edge, whose branch in the test does not read it.
    double height;
    bool isEdge;
};

// A new obstacle picture is checked only once it has a row here. Half-lengths may end in .5,
// because doubling gives a whole pixel count: 86.5 becomes 173.
constexpr Sensor kSensors[] = {
    {"OBSTACLE/Stop.png", 89, 0, true},
    {"OBSTACLE/Scooter.png", 40, 96, false},
    {"OBSTACLE/Bin.png", 40, 40, false},
    {"OBSTACLE/TeleBooth.png", 108, 56, false},
    {"OBSTACLE/LampPost_play.png", 86.5, 0, true},
    {"OBSTACLE/FloatingBoard.png", 82.5, 0, true},
    {"OBSTACLE/TrafficSignal.png", 168.5, 0, true},
    {"OBSTACLE/Zipsy.png", 40, 96, false},
    {"OBSTACLE/Car.png", 32, 80, false},
    {"OBSTACLE/SpeedBreaker.png", 20, 20, false},
    {"OBSTACLE/Fence.png", 40, 180, false},
    {"OBSTACLE/Barrier.png", 40, 40, false},
    {"OBSTACLE/Lark.png", 40, 96, false},
    {"OBSTACLE/SpotDead.png", 80, 80, false},
    {"OBSTACLE/Thorns.png", 16, 64, false},
    {"OBSTACLE/Bridge.png", 324, 0, true},
    {"OBSTACLE/Subway.png", 80, 28, false},
    {"OBSTACLE/SpeedBooster.png", 28, 100, false},
    {"OBSTACLE/SpeedReducer.png", 28, 100, false},
    {"OBSTACLE/BlueMatrix.png", 80, 20, false},
    {"OBSTACLE/PinkMatrix.png", 80, 20, false},
    {"OBSTACLE/PurpleMatrix.png", 80, 20, false},
    {"OBSTACLE/BlurBarDark.png", 12, 12, false},
    {"OBSTACLE/PinkBarLight.png", 12, 12, false},
    {"OBSTACLE/PurpleBarDark.png", 12, 12, false},
    {"ASSET_OBSTACLE/CheckPointEnable.png", 100, 8, false},
    {"ASSET_OBSTACLE/CheckPointCrossed.png", 100, 8, false},
    {"OBSTACLE/RhuthymBar1.png", 64, 16, false},
    {"OBSTACLE/RhuthymBar2.png", 64, 16, false},
    {"OBSTACLE/Magnet.png", 120, 8, false},
    {"OBSTACLE/Collectable1.png", 12, 12, false},
    {"OBSTACLE/Collectable2.png", 12, 12, false},
    {"OBSTACLE/Bonus.png", 20, 20, false},
    {"OBSTACLE/Extrapoints.png", 120, 8, false},
    {"OBSTACLE/x2.png", 120, 8, false},
    {"OBSTACLE/x4.png", 120, 8, false},
    {"OBSTACLE/10.png", 20, 20, false},
    {"OBSTACLE/10copy.png", 20, 20, false},
    {"OBSTACLE/20.png", 20, 20, false},
    {"OBSTACLE/20copy.png", 20, 20, false},
    {"OBSTACLE/Life1.png", 20, 20, false},
    {"OBSTACLE/Life.png", 120, 8, false},
    {"ASSET_OBSTACLE/StarBlurMatrix.png", 60, 12, false},
    {"ASSET_OBSTACLE/StarPinkMatrix.png", 60, 12, false},
    {"ASSET_OBSTACLE/StarPurpleMatrix.png", 60, 12, false},
    {"ASSET_OBSTACLE/BluePaintStation.png", 100, 8, false},
    {"ASSET_OBSTACLE/PurplePaintStation.png", 100, 8, false},
    {"ASSET_OBSTACLE/PaintStationDisable.png", 100, 8, false},
    {"OBSTACLE/MonsterEye.png", 28, 28, false},
    {"ASSET_OBSTACLE/Booster.png", 100, 8, false},
    {"ASSET_OBSTACLE/Shield.png", 100, 8, false},
    {"ASSET_OBSTACLE/x6.png", 120, 8, false},
    {"ASSET_OBSTACLE/x8.png", 120, 8, false},
    {"ASSET_OBSTACLE/DragonPower.png", 40, 40, false},
};

// What the player sees is what the car can touch: a picture covers its sensor with a small margin,
// and a picture of an edge is a horizontal bar exactly as long as the edge.
TEST(Pictures, CoverTheirObstacleSensorsWithASmallMargin) {
    // The margin is for both sides together, so a box 40 px wide accepts pictures from 40 to 64 px
    // wide.
    constexpr double kMargin = 24.0;
    for (const Sensor& sensor : kSensors) {
        SCOPED_TRACE(sensor.name);
        const Picture picture = loadOrFail(sensor.name);
        if (sensor.isEdge) {
            // An edge gets no margin: the picture must be exactly twice the half-length, so 168.5
            // asks for 337 px.
            EXPECT_EQ(picture.width, static_cast<int>(std::lround(2.0 * sensor.width)));
            EXPECT_LT(picture.height, picture.width);
            EXPECT_LE(picture.height, 64);
        } else {
            EXPECT_GE(picture.width, sensor.width);
            EXPECT_LE(picture.width, sensor.width + kMargin);
            EXPECT_GE(picture.height, sensor.height);
            // The floor of 48 lets flat sensors have a readable picture: one 8 px high would
            // otherwise stop at 32. It takes effect for sensors lower than 24 px; above that the
            // margin decides, as with 28 + 24 = 52. Width has no such floor.
            EXPECT_LE(picture.height, std::max(sensor.height + kMargin, 48.0));
        }
    }
}

// Every drawn pixel of a car lies inside the car's 64 px physics circle.
TEST(Pictures, CarsFitTheirCircle) {
    for (const char* name :
         {"GAMEPLAY/DefaultCar.png", "ASSET_OBSTACLE/BlueCar.png", "ASSET_OBSTACLE/PurpleCar.png"}) {
        SCOPED_TRACE(name);
        const Picture car = loadOrFail(name);
        // The circle below is fixed at centre 32 and radius 32, which only fits a 64 px square, so
        // another size ends the test here.
        ASSERT_EQ(car.width, 64);
        ASSERT_EQ(car.height, 64);
        int outside = 0;
        for (int y = 0; y < car.height; ++y) {
            for (int x = 0; x < car.width; ++x) {
                // Half a pixel is added to measure from the pixel's middle, which makes the range
                // symmetric: column 0 gives -31.5 and column 63 gives 31.5.
                const double dx = x + 0.5 - 32.0;
                const double dy = y + 0.5 - 32.0;
                // Alpha of 16 or less counts as not drawn, so a faint smoothed rim may reach past
                // the circle.
                if (car.alpha(x, y) > 16 && std::hypot(dx, dy) > 32.0) ++outside;
            }
        }
        EXPECT_EQ(outside, 0);
    }
}

// The game swaps these textures on a live sprite, so each pair must match in size.
TEST(Pictures, SwappedTexturesMatchInSize) {
    // Pictures that share a partner are tied together through it: both painted cars match
    // DefaultCar.png and therefore each other, and so do the two paint stations.
    const std::pair<const char*, const char*> kSwaps[] = {
        {"GAMEPLAY/DefaultCar.png", "ASSET_OBSTACLE/BlueCar.png"},
        {"GAMEPLAY/DefaultCar.png", "ASSET_OBSTACLE/PurpleCar.png"},
        {"ASSET_OBSTACLE/CheckPointEnable.png", "ASSET_OBSTACLE/CheckPointCrossed.png"},
        {"ASSET_OBSTACLE/BluePaintStation.png", "ASSET_OBSTACLE/PaintStationDisable.png"},
        {"ASSET_OBSTACLE/PurplePaintStation.png", "ASSET_OBSTACLE/PaintStationDisable.png"},
        {"MENU_IMAGES/SoundOn.png", "MENU_IMAGES/SoundOff.png"},
        {"MENU_IMAGES/EffectOn.png", "MENU_IMAGES/EffectOff.png"},
        {"sonivex/smlBox.png", "sonivex/tick.png"},
        {"GAME_LOST/bac1.png", "GAME_LOST/bac.png"},
        {"LEVELSELECTION/LevelUnLock.png", "LEVELSELECTION/LevelLock.png"},
    };
    for (const auto& [first, second] : kSwaps) {
        SCOPED_TRACE(std::string(first) + " / " + second);
        const Picture a = loadOrFail(first);
        const Picture b = loadOrFail(second);
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.height, b.height);
    }
}

TEST(Pictures, ButtonsAreAFingerWide) {
    const char* const kButtons[] = {
        "GAMEPLAY/PauseButton.png",
        "GAME_PAUSE/Restart.png",
        "GAME_PAUSE/resumePlay.png",
        "LEVELCOMPLETE/nextLevel.png",
        "LEVELSELECTION/LevelHome.png",
        "LEVELSELECTION/LevelUnLock.png",
        "MENU_IMAGES/Play.png",
        "MENU_IMAGES/igv.png",
        "MENU_IMAGES/helpButton.png",
        "MENU_IMAGES/SoundOn.png",
        "MENU_IMAGES/SoundOff.png",
        "MENU_IMAGES/EffectOn.png",
        "MENU_IMAGES/EffectOff.png",
        "MENU_IMAGES/instrcrtionButton.png",
        "GAME_LOST/bac.png",
        "GAME_LOST/bac1.png",
        "sonivex/seting.png",
        "sonivex/close.png",
        "sonivex/smlBox.png",
        "sonivex/tick.png",
        "sonivex/policy.png",
    };
    for (const char* name : kButtons) {
        SCOPED_TRACE(name);
        const Picture button = loadOrFail(name);
        // The shorter side decides, so a button 200 px wide but 80 px high fails.
        EXPECT_GE(std::min(button.width, button.height), 88);
    }
}

// Level buttons stand in a grid of 192 x 117.3 cells, and the number label (one 37 x 47 glyph per digit,
// two for levels 10 to 15) is centred at (55.2, 53.33) from the button's bottom-left corner: it must fit
// on the button and sit in the middle of what is drawn.
TEST(Pictures, LevelButtonsFitTheGridAndCentreTheirNumber) {
    constexpr double kLabelX = 55.2;
    constexpr double kLabelY = 53.33;
    for (const char* name : {"LEVELSELECTION/LevelUnLock.png", "LEVELSELECTION/LevelLock.png"}) {
        SCOPED_TRACE(name);
        const Picture button = loadOrFail(name);
        // Leaves at least 8 px between neighbours in a row of 192 px cells.
        EXPECT_LE(button.width, 192 - 8);
        EXPECT_LE(button.height, 117);
        // Half of a two-digit label is one glyph, 37 px, so its right end is at 55.2 + 37 = 92.2
        // and the button must be at least 93 px wide. In height, 53.33 + 23.5 = 76.83 asks for at
        // least 77.
        EXPECT_LE(kLabelX + 37.0, button.width);
        EXPECT_LE(kLabelY + 47.0 / 2.0, button.height);

        // The bounds start inside out so that the first drawn pixel sets all four. If nothing is
        // drawn, right stays at -1 and the assertion after the loops stops the test before a
        // centre is worked out.
        int left = button.width, right = -1, top = button.height, bottom = -1;
        for (int y = 0; y < button.height; ++y) {
            for (int x = 0; x < button.width; ++x) {
                // Pixels less than about half opaque are skipped, so a soft shadow or glow does
                // not shift the measured middle.
                if (button.alpha(x, y) < 128) continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        ASSERT_GE(right, left);
        // The bounds are inclusive pixel indices, hence the + 1: columns 10 to 99 cover 10 up to
        // 100, with the middle at 55.
        EXPECT_NEAR((left + right + 1) / 2.0, kLabelX, 4.0);
        // Rows count down from the top while the label's position counts up from the bottom, so
        // the middle is subtracted from the height.
        EXPECT_NEAR(button.height - (top + bottom + 1) / 2.0, kLabelY, 4.0);
    }
}

// Each glyph stays inside its own cell (nothing bleeds into a neighbour) and no cell is empty.
TEST(Pictures, GlyphAtlasesKeepEachCharacterInItsCell) {
    const FixedSize kAtlases[] = {{"LEVELSELECTION/LevelNumber.png", 37, 47},
                                  {"GAME_LOST/ScoreNumStripe.png", 43, 53}};
    for (const FixedSize& atlas : kAtlases) {
        SCOPED_TRACE(atlas.name);
        const Picture picture = loadOrFail(atlas.name);
        // The cell loop takes its columns from the atlas width, so a narrower picture must stop
        // here before pixels past its right edge are asked for.
        ASSERT_EQ(picture.width, 12 * atlas.width);
        for (int cell = 0; cell < 12; ++cell) {
            int inked = 0;
            int onBorder = 0;
            for (int y = 0; y < picture.height; ++y) {
                for (int x = cell * atlas.width; x < (cell + 1) * atlas.width; ++x) {
                    if (picture.alpha(x, y) < 32) continue;
                    ++inked;
                    // Column within the cell: with 37 px cells, x = 40 lies in cell 1 at column 3.
                    const int column = x - cell * atlas.width;
                    // Ink on the outermost column or row counts as touching, so two neighbouring
                    // glyphs keep at least two clear columns between them.
                    if (column == 0 || column == atlas.width - 1 || y == 0 || y == picture.height - 1)
                        ++onBorder;
                }
            }
            // A few stray pixels do not make a glyph: at least 21 must be inked.
            EXPECT_GT(inked, 20) << "cell " << cell << " is empty";
            EXPECT_EQ(onBorder, 0) << "cell " << cell << " touches its border";
        }
    }
}

// The background is a real JPEG whose bottom row runs on into its top row when tiles are stacked.
TEST(Pictures, BackgroundTileIsAJpegThatStacksSeamlessly) {
    // The raw bytes are read because the decoded picture does not show its format; a PNG renamed
    // to .jpg would fail on the opening JPEG marker.
    const std::string bytes = readFile(resourcePath("GAMEPLAY/Bg512.jpg"));
    ASSERT_GE(bytes.size(), 3U);
    EXPECT_EQ(bytes.substr(0, 3), std::string("\xFF\xD8\xFF"));

    const Picture tile = loadOrFail("GAMEPLAY/Bg512.jpg");
    ASSERT_EQ(tile.height, 1024);
    // Mean absolute difference per colour channel between two rows. At 768 px that averages 2304
    // samples, so a limit of 3.0 means a total below 6912; being a mean, it can hide a sharp jump
    // in a few columns.
    auto rowDifference = [&tile](int a, int b) {
        long total = 0;
        for (int x = 0; x < tile.width; ++x) {
            for (int c = 0; c < 3; ++c) total += std::abs(tile.channel(x, a, c) - tile.channel(x, b, c));
        }
        return static_cast<double>(total) / (tile.width * 3);
    };
    EXPECT_LT(rowDifference(tile.height - 1, 0), 3.0);
}

TEST(Pictures, PopupBackdropIsTranslucentAllOver) {
    const Picture veil = loadOrFail("GAME_PAUSE/TransparentBasePopups.png");
    // Samples the centre, two opposite corners and one more point, not each pixel. The coordinates
    // assume the 768 x 1024 size that the first test checks. The first entry spells out std::pair
    // so that the type of the list can be deduced.
    for (const auto& [x, y] : {std::pair{0, 0}, {384, 512}, {767, 1023}, {100, 900}}) {
        SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
        // Both limits are strict, so 61 to 229 passes; a fully clear or fully opaque point fails.
        EXPECT_GT(veil.alpha(x, y), 60);
        EXPECT_LT(veil.alpha(x, y), 230);
    }
}

}  // namespace
}  // namespace wobbity_test
