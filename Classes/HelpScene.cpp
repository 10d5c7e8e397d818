/*
 * The whole picture is a single menu item, so the menu delivers the tap to onMenu, which replaces
 * this scene with a new MenuScene.
 */
#include "HelpScene.h"

#include "GameSounds.h"
#include "MenuLayer.h"
#include "engine/director.h"
#include "engine/menu.h"

using namespace engine;

HelpScene::HelpScene() {
    addMenuButton();
}

HelpScene::~HelpScene() {
    if (m_menu) removeChild(m_menu, true);
    m_menu = nullptr;
}

void HelpScene::addMenuButton() {
    MenuItem* instructions = MenuItemImage::create("HELP/instructionBg.png", "HELP/instructionBg.png",
                                                   [this](Ref* item) { onMenu(item); });
    instructions->setPosition({384.0f, 512.0f});
    m_menu = Menu::createWithArray({instructions});
    // At the origin, so the item's position counts in the scene's own coordinates.
    m_menu->setPosition({0.0f, 0.0f});
    addChild(m_menu, 0);
}

void HelpScene::onMenu(Ref*) {
    GameSounds::playClick();
    auto* scene = new MenuScene();
    Director::getInstance()->replaceScene(scene, 0.75f);
    // Drops the reference that came with new, leaving the scene to the director.
    scene->release();
}
