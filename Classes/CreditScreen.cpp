/*
 * Builds the whole screen in the constructor: the centred picture, a menu with one button and a
 * keyboard listener tied to this scene. A tap on the button and the release of the back key both
 * end in OnBackButton(), which replaces this scene with a new MenuScene.
 */
#include "CreditScreen.h"

#include "GameSounds.h"
#include "MenuLayer.h"
#include "engine/director.h"
#include "engine/menu.h"
#include "engine/sprite.h"

using namespace engine;

CreditScreen::CreditScreen() {
    Director* director = Director::getInstance();
    const Size visibleSize = director->getVisibleSize();
    const Vec2 origin = director->getVisibleOrigin();
    Sprite* credits = Sprite::create("GAME_LOST/Credits_Screen.png");
    credits->setPosition({origin.x + visibleSize.width / 2.0f, origin.y + visibleSize.height / 2.0f});
    addChild(credits, 1);

    m_backButton = MenuItemImage::create("GAME_LOST/bac1.png", "GAME_LOST/bac.png",
                                         [this](Ref* item) { OnBackButton(item); });
    m_backButton->setPosition({380.0f, 250.0f});
    m_menu = Menu::createWithArray({m_backButton});
    // With the menu at (0, 0), the button's position counts from the scene's own corner.
    m_menu->setPosition({0.0f, 0.0f});
    addChild(m_menu, 1);

    EventListenerKeyboard* keys = EventListenerKeyboard::create();
    keys->onKeyPressed = [this](KeyCode key, Event* event) { onKeyPressed(key, event); };
    keys->onKeyReleased = [this](KeyCode key, Event* event) { onKeyReleased(key, event); };
    director->getEventDispatcher().addEventListenerWithSceneGraphPriority(keys, this);
}

CreditScreen::~CreditScreen() {
    removeAllChildrenWithCleanup(true);
}

// The argument is ignored, so the back key can pass null.
void CreditScreen::OnBackButton(Ref*) {
    GameSounds::playClick();
    auto* scene = new MenuScene();
    Director::getInstance()->replaceScene(scene, 0.0f);
    // Drops the reference from new, only after the director has taken the scene.
    scene->release();
}

// Going back waits for the key's release.
void CreditScreen::onKeyPressed(KeyCode, Event*) {}

void CreditScreen::onKeyReleased(KeyCode key, Event*) {
    if (key == KeyCode::Back) OnBackButton(nullptr);
}
