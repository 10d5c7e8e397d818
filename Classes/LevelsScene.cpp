/*
 * Shows the level selection as a layer with a background, a home button and a grid of level items.
 * The grid is built when the entering transition has finished, not in the constructor, so the home
 * button can exist without it. A tap on an open level stores its number and hands over to
 * LevelStarter, while the home button leads to a new MenuScene.
 */
#include "LevelsScene.h"

#include <string>

#include "GameConstants.h"
#include "GameSounds.h"
#include "LevelStarter.h"
#include "MenuLayer.h"
#include "SettingKeys.h"
#include "SlidingMenuGrid.h"
#include "engine/director.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/menu.h"
#include "engine/settings.h"
#include "engine/sprite.h"

using namespace engine;

LevelsScene::LevelsScene() {
    m_levelsLayer = new LevelsLayer();
    addChild(m_levelsLayer);
    // The scene keeps the layer alive as its child, so the reference from new is given up here.
    m_levelsLayer->release();
}

LevelsScene::~LevelsScene() {
    if (m_levelsLayer) removeChild(m_levelsLayer, true);
    m_levelsLayer = nullptr;
}

LevelsLayer::LevelsLayer() {
    m_background = Sprite::create("LEVELSELECTION/LevelSelection.png");
    addChild(m_background, -1);
    m_background->setPosition({384.0f, 512.0f});

    MenuItem* home = MenuItemImage::create("LEVELSELECTION/LevelHome.png", "LEVELSELECTION/LevelHome.png",
                                           [this](Ref* item) { onMenu(item); });
    home->setPosition({48.0f, 704.0f});
    Menu* homeMenu = Menu::createWithArray({home});
    homeMenu->setPosition({0.0f, 0.0f});
    // The background is at -1, the grid at 0 and this menu at 1, so the button stays above the
    // grid although the grid is added later.
    addChild(homeMenu, 1);

    EventListenerKeyboard* keys = EventListenerKeyboard::create();
    keys->onKeyPressed = [this](KeyCode key, Event* event) { onKeyPressed(key, event); };
    keys->onKeyReleased = [this](KeyCode key, Event* event) { onKeyReleased(key, event); };
    Director::getInstance()->getEventDispatcher().addEventListenerWithSceneGraphPriority(keys, this);
}

LevelsLayer::~LevelsLayer() {
    if (m_background) removeChild(m_background, true);
    if (m_grid) removeChild(m_grid, true);
    m_background = nullptr;
    m_grid = nullptr;
}

void LevelsLayer::onEnterTransitionDidFinish() {
    Layer::onEnterTransitionDidFinish();
    // A grid that already exists is kept, with its locks as they were when it was built.
    if (!m_grid) buildGrid();
}

void LevelsLayer::buildGrid() {
    std::vector<MenuItem*> items;
    for (int n = 1; n <= kLevelCount; ++n) {
        const int unlocked =
            GameConstants::unlockedLevel(SettingsStore::getInstance()->getIntegerForKey(SettingKeys::kLevel));
        MenuItem* item = nullptr;
        // If unlocked is 7, levels 1 to 7 get the open picture and a number, and level 8 onwards
        // get the lock.
        if (unlocked >= n) {
            item = MenuItemImage::create("LEVELSELECTION/LevelUnLock.png", "LEVELSELECTION/LevelUnLock.png",
                                         [this](Ref* tapped) { onLoadLevel(tapped); });
            engine::log(" value of i=%d", n);
            // The picture is cut into cells of 37 by 47 starting at '.', so '/' is the second cell
            // and '0' the third.
            Label* number = Label::createWithCharMap("LEVELSELECTION/LevelNumber.png", 37, 47, '.');
            number->setString(std::to_string(n));
            number->setAnchorPoint({0.5f, 0.5f});
            number->setPosition({55.2f, 53.3333f});
            item->addChild(number);
        } else {
            // Created without a callback, so a tap on a locked level starts nothing.
            item = MenuItemImage::create("LEVELSELECTION/LevelLock.png", "LEVELSELECTION/LevelLock.png");
        }
        items.push_back(item);
        m_levelItems.emplace_back(item);
    }
    m_grid = SlidingMenuGrid::menuWithArray(items, 3, 5, {204.0f, 544.0f}, {192.0f, 117.3333f});
    addChild(m_grid, 0);
}

void LevelsLayer::onKeyPressed(KeyCode, Event*) {}
void LevelsLayer::onKeyReleased(KeyCode, Event*) {}

void LevelsLayer::onLoadLevel(Ref* item) {
    m_grid->setEnabletouch(false);
    GameSounds::playClick();
    // The tag is taken as the level number; buildGrid sets none itself and passes the items to the
    // grid in level order, level 1 first.
    const int level = static_cast<Node*>(item)->getTag();
    // Stored before startLevel, which loads the level within the call, so the setting already
    // holds the new number by then.
    SettingsStore::getInstance()->setIntegerForKey(SettingKeys::kLevelNum, level);
    LevelStarter::startLevel(level);
    engine::log("tag=%d", level);
}

void LevelsLayer::onMenu(Ref*) {
    // The grid may not be built yet when the home button is tapped; onLoadLevel needs no such
    // check, since its items are created along with the grid.
    if (m_grid) m_grid->setEnabletouch(false);
    GameSounds::playClick();
    auto* scene = new MenuScene();
    Director::getInstance()->replaceScene(scene, 0.0f);
    scene->release();
}
