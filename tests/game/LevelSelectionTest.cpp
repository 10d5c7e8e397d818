// The level selection and its paged grid.
#include <gtest/gtest.h>

#include <utility>

#include "GameFixture.h"
#include "LevelsScene.h"
#include "SlidingMenuGrid.h"
#include "engine/director.h"
#include "engine/label.h"
#include "engine/menu.h"
#include "engine/settings.h"
#include "engine/sprite.h"

using namespace engine;

namespace {

// Opens the level selection with a chosen stored level and taps it through the headless backend.
// open() writes the settings, runs the scene and clears the trace, so clicks() counts from the
// moment the screen is up. cell() gives the place of a level's button for both taps and position
// checks.
class LevelSelectionTest : public GameTest {
  protected:
    LevelsLayer* open(int unlocked) {
        // Sound has to be on for clicks() to see anything, and Level must be stored before the
        // scene is built, as it decides which buttons are open.
        SettingsStore::getInstance()->setBoolForKey("sound", true);
        SettingsStore::getInstance()->setIntegerForKey("Level", unlocked);
        auto* scene = new LevelsScene();
        Director::getInstance()->runWithScene(scene);
        scene->release();
        frames(1);
        trace.clear();
        return scene->getLevelsLayer();
    }
    static Vec2 cell(int level) {
        // Three columns filled row by row, going down the screen as y shrinks. Level 5 is column
        // 1, row 1: (204 + 192, 544 - 117.3333) = (396, 426.6667).
        const int column = (level - 1) % 3, row = (level - 1) / 3;
        return {204.0f + static_cast<float>(column) * 192.0f, 544.0f - static_cast<float>(row) * 117.3333f};
    }
    std::size_t clicks() const {
        std::size_t n = 0;
        for (const std::string& e : effectsPlayed()) n += e == "sfx_click.mp3";
        return n;
    }
};

TEST_F(LevelSelectionTest, UnlockedLevelsShowTheirNumberAndLockedOnesTheLock) {
    // A stored value outside 1 to 16 reads as the nearest of the two.
    const std::pair<int, int> cases[] = {{1, 1},  {7, 7}, {15, 15}, {16, 16}, {0, 1}, {-2147483647 - 1, 1},
                                         {99, 16}};
    for (const auto& [stored, unlocked] : cases) {
        SCOPED_TRACE(stored);
        LevelsLayer* layer = open(stored);
        const auto& items = layer->getGrid()->getItems();
        ASSERT_EQ(items.size(), 15u);
        for (int n = 1; n <= 15; ++n) {
            MenuItem* item = items[static_cast<std::size_t>(n - 1)].get();
            EXPECT_EQ(item->getTag(), n);
            const bool open = n <= unlocked;
            EXPECT_EQ(item->hasCallback(), open);
            // The number is the last child of an open button. A locked one gives null here, either
            // for having too few children or because its last child is no Label.
            auto* label =
                item->getChildrenCount() > 1 ? dynamic_cast<Label*>(item->getChildren().back()) : nullptr;
            EXPECT_EQ(label != nullptr, open);
            if (label) {
                EXPECT_EQ(label->getString(), std::to_string(n));
                EXPECT_EQ(label->getPosition(), Vec2(55.2f, 53.3333f));
            }
            // Half the content size is the centre in the button's own coordinates; converting it
            // takes in the grid's position as well.
            const Vec2 centre = item->convertToWorldSpace(
                {item->getContentSize().width / 2.0f, item->getContentSize().height / 2.0f});
            EXPECT_NEAR(centre.x, cell(n).x, 0.01f);
            EXPECT_NEAR(centre.y, cell(n).y, 0.01f);
        }
        // Each case starts from an empty director. The fixture's plain backend pointer must follow
        // the new backend, since the old one goes away.
        Director::getInstance()->reset();
        Director::getInstance()->setBackend(std::make_unique<HeadlessBackend>());
        backend = static_cast<HeadlessBackend*>(Director::getInstance()->getBackend());
    }
}

TEST_F(LevelSelectionTest, TheGridAppearsWhenTheFadeFromTheMenuIsOver) {
    // A fade needs a scene to leave, so an empty one runs first.
    Director::getInstance()->runWithScene(Scene::create());
    auto* scene = new LevelsScene();
    Director::getInstance()->replaceScene(scene, 0.75f);
    scene->release();
    // The fade of 0.75 s takes 45 frames: 30 are inside it, 46 are past it.
    frames(30);
    EXPECT_EQ(scene->getLevelsLayer()->getGrid(), nullptr);
    frames(16);
    EXPECT_NE(scene->getLevelsLayer()->getGrid(), nullptr);
}

TEST_F(LevelSelectionTest, TappingAnOpenLevelStoresItAndALockedOneDoesNothing) {
    open(7);
    // Level 9 is locked when 7 are open. LEVELNUM then still reads 0, the value of a missing key.
    tap(cell(9));
    EXPECT_EQ(clicks(), 0u);
    EXPECT_EQ(SettingsStore::getInstance()->getIntegerForKey("LEVELNUM"), 0);
    // Begun on level 5 and lifted elsewhere, without a long sideways drag.
    press(cell(5));
    // 100 sideways is below the grid's drag threshold of 150, and the 300 downwards does not
    // count, so this is a tap on the button where the touch began.
    drag(cell(5) + Vec2(100.0f, -300.0f));
    release(cell(5) + Vec2(100.0f, -300.0f));
    EXPECT_EQ(clicks(), 1u);
    EXPECT_EQ(SettingsStore::getInstance()->getIntegerForKey("LEVELNUM"), 5);
    // The grid is off now: a second tap chooses nothing.
    tap(cell(2));
    EXPECT_EQ(SettingsStore::getInstance()->getIntegerForKey("LEVELNUM"), 5);
}

TEST_F(LevelSelectionTest, HomeGoesBackToTheMenuAtOnceAndTheBackKeyDoesNothing) {
    open(3);
    backKey();
    EXPECT_EQ(runningSceneName(), "LevelsScene");
    tap({48.0f, 704.0f});
    frames(1);
    EXPECT_EQ(runningSceneName(), "MenuScene");
    // The one click is from the home button; the back key made none.
    EXPECT_EQ(clicks(), 1u);
}

// Tests the grid by itself, without the level screen, on items that record their tag when
// activated.
class GridTest : public GameTest {
  protected:
    SlidingMenuGrid* build(int count) {
        Scene* scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        std::vector<MenuItem*> items;
        for (int i = 0; i < count; ++i) {
            MenuItem* item = MenuItemImage::create(
                "LEVELSELECTION/LevelUnLock.png", "LEVELSELECTION/LevelUnLock.png",
                [this](Ref* tapped) { activated.push_back(static_cast<Node*>(tapped)->getTag()); });
            // Tags from 100 on are there to be replaced: the grid numbers its items from 1, as the
            // first test checks.
            item->setTag(100 + i);
            items.push_back(item);
        }
        SlidingMenuGrid* grid =
            SlidingMenuGrid::menuWithArray(items, 3, 5, {204.0f, 544.0f}, {192.0f, 117.3333f});
        scene->addChild(grid);
        frames(1);
        return grid;
    }
    std::vector<int> activated;
};

TEST_F(GridTest, FifteenItemsMakeOnePageThatAlwaysSettlesBack) {
    SlidingMenuGrid* grid = build(15);
    EXPECT_EQ(grid->getPageCount(), 1);
    EXPECT_EQ(grid->getItems()[0]->getTag(), 1);
    EXPECT_EQ(grid->getItems()[14]->getTag(), 15);
    press({400.0f, 300.0f});
    drag({100.0f, 300.0f});
    // The grid follows the finger one to one, even with no page to turn to: 204 - 300 = -96.
    EXPECT_EQ(grid->getPosition(), Vec2(-96.0f, 544.0f));
    release({100.0f, 300.0f});
    // Half a second is enough for the slide back to the page's resting place.
    seconds(0.5);
    EXPECT_EQ(grid->getCurrentPage(), 0);
    EXPECT_EQ(grid->getPosition(), Vec2(204.0f, 544.0f));
}

TEST_F(GridTest, SixteenItemsMakeTwoPagesAndALongLeftDragTurnsThePage) {
    SlidingMenuGrid* grid = build(16);
    EXPECT_EQ(grid->getPageCount(), 2);
    // Positions are relative to the grid: the first cell of page 1 lies one page width, 768, to
    // the right of the first item.
    EXPECT_EQ(grid->getItems()[15]->getPosition(), Vec2(768.0f, 0.0f));
    press({500.0f, 300.0f});
    drag({300.0f, 300.0f});  // -200 on page 0
    EXPECT_EQ(grid->getPosition(), Vec2(4.0f, 544.0f));
    release({300.0f, 300.0f});
    seconds(0.5);
    EXPECT_EQ(grid->getCurrentPage(), 1);
    // Page 1 rests one page width to the left: 204 - 768 = -564.
    EXPECT_EQ(grid->getPosition(), Vec2(-564.0f, 544.0f));
    // The last page goes no further.
    press({500.0f, 300.0f});
    drag({300.0f, 300.0f});
    release({300.0f, 300.0f});
    seconds(0.5);
    EXPECT_EQ(grid->getCurrentPage(), 1);
    EXPECT_TRUE(activated.empty());
}

TEST_F(GridTest, ShortOrVerticalDragsStillTapAndLongOnesNever) {
    struct Case {
        const char* name;
        Vec2 moveBy;
        bool activates;
    };
    // The threshold is 150 sideways in either direction and belongs to the drags: 149 still taps,
    // 150 does not. Vertical distance is ignored.
    const Case cases[] = {
        {"short sideways", {149.0f, 0.0f}, true},
        {"long vertical", {0.0f, -400.0f}, true},
        {"exactly the threshold", {-150.0f, 0.0f}, false},
        {"long sideways", {300.0f, 0.0f}, false},
    };
    SlidingMenuGrid* grid = build(15);
    const Vec2 onFirst{204.0f, 544.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        activated.clear();
        press(onFirst);
        drag(onFirst + c.moveBy);
        release(onFirst + c.moveBy);
        // Lets the grid come to rest, so the next case presses on the first item again.
        seconds(0.5);
        EXPECT_EQ(activated.size(), c.activates ? 1u : 0u);
        EXPECT_EQ(grid->getPosition(), Vec2(204.0f, 544.0f));
    }
}

TEST_F(GridTest, EmptySpaceIsClaimedButActivatesNothingAndDisabledGridClaimsNothing) {
    SlidingMenuGrid* grid = build(15);
    // To the right of the last column, whose centres are at x = 588.
    tap({700.0f, 50.0f});
    EXPECT_TRUE(activated.empty());
    grid->setEnabletouch(false);
    // The centre of the first item, where a tap would activate it if the grid were enabled.
    tap({204.0f, 544.0f});
    EXPECT_TRUE(activated.empty());
}

}  // namespace
