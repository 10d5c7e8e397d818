/*
 * Builds the main menu as one Menu of image buttons and turns each tap into a new scene, a changed
 * setting or an opened panel. The buttons that handlers need again are found through their tags in
 * m_menu. Opening the panel disables the menu and sets m_isPanelOpen; EnableButtons undoes both,
 * whether the settings event or the back key calls it. The sound and music switches read the
 * stored setting at each tap, so the store, not the buttons, holds their state.
 */
#include "MenuLayer.h"

#include "CreditScreen.h"
#include "EventNames.h"
#include "GameSounds.h"
#include "HelpScene.h"
#include "InterfaceManager.h"
#include "InterfaceManagerInstance.h"
#include "LevelsScene.h"
#include "SettingKeys.h"
#include "SonivexView.h"
#include "engine/actions.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/menu.h"
#include "engine/settings.h"

using namespace engine;

namespace {
constexpr float kFadeSeconds = 0.75f;
constexpr const char* kMenuTune = "wobbity_menutune.mp3";

enum Tag { kPlay = 1, kSoundOn = 2, kSoundOff = 3, kMusicOn = 4, kMusicOff = 5, kHighScore = 6 };

// A negative tag leaves the item's own tag alone, for buttons that are not looked up later.
MenuItem* button(const char* picture, Vec2 position, std::function<void(Ref*)> callback, int tag = -1) {
    MenuItem* item = MenuItemImage::create(picture, picture, std::move(callback));
    item->setPosition(position);
    if (tag >= 0) item->setTag(tag);
    return item;
}

// Replaces the running scene with a freshly built one through a fade.
template <typename SceneType>
void goTo(float fadeSeconds) {
    // The local reference is given up only after replaceScene has the scene; released earlier, the
    // scene would be destroyed before it could be shown.
    auto* scene = new SceneType();
    Director::getInstance()->replaceScene(scene, fadeSeconds);
    scene->release();
}
}  // namespace

MenuLayer::MenuLayer() {
    addMenuButtons();
}

MenuLayer::~MenuLayer() {
    removeAllChildrenWithCleanup(true);
}

void MenuLayer::addMenuButtons() {
    auto* settings = SettingsStore::getInstance();
    const bool sound = settings->getBoolForKey(SettingKeys::kSound);
    const bool music = settings->getBoolForKey(SettingKeys::kMusic);
    auto* audio = AudioEngine::getInstance();
    // Set even while music is off, because onMusic starts the tune later without setting a volume.
    audio->setBackgroundMusicVolume(1.0f);
    if (music) audio->playBackgroundMusic(kMenuTune, true);

    MenuItem* background = button("MENU_IMAGES/MenuScreenBase.png", {384.0f, 512.0f}, {});
    // The background is itself a menu item with an empty callback, so it is disabled to keep it
    // from taking taps.
    background->setEnabled(false);
    MenuItem* credits = button("MENU_IMAGES/instrcrtionButton.png", {288.0f, 238.9333f},
                               [this](Ref* item) { OnCreditScreen(item); });
    credits->setRotation(4.0f);
    std::vector<MenuItem*> items = {
        background,
        credits,
        button("sonivex/seting.png", {96.0f, 238.9333f}, [this](Ref* item) { onSettingsBtnClicked(item); }),
        button(
            "MENU_IMAGES/Play.png", {573.6f, 236.8f}, [this](Ref* item) { onPlay(item); }, kPlay),
        button(
            "MENU_IMAGES/igv.png", {684.0f, 917.3333f}, [this](Ref* item) { onHighScore(item); }, kHighScore),
        button(
            "MENU_IMAGES/EffectOn.png", {247.2f, 64.0f}, [this](Ref* item) { onMusic(item); }, kMusicOn),
        button(
            "MENU_IMAGES/EffectOff.png", {247.2f, 64.0f}, [this](Ref* item) { onMusic(item); }, kMusicOff),
        button(
            "MENU_IMAGES/SoundOn.png", {156.0f, 64.0f}, [this](Ref* item) { onSound(item); }, kSoundOn),
        button(
            "MENU_IMAGES/SoundOff.png", {156.0f, 64.0f}, [this](Ref* item) { onSound(item); }, kSoundOff),
        button("MENU_IMAGES/helpButton.png", {67.2f, 64.0f}, [this](Ref* item) { onHelp(item); }),
    };
    m_menu = Menu::createWithArray(items);
    // With the menu at the origin, the item positions above are plain layer coordinates.
    m_menu->setPosition({0.0f, 0.0f});
    m_menu->setDefaultFocusItem(static_cast<MenuItem*>(m_menu->getChildByTag(kPlay)));
    addChild(m_menu);

    // Each on/off pair shares one position, so one of the two must be hidden. This has to follow
    // the creation of m_menu, where showSwitch looks the buttons up.
    showSwitch(kSoundOn, kSoundOff, sound);
    showSwitch(kMusicOn, kMusicOff, music);

    auto& dispatcher = Director::getInstance()->getEventDispatcher();
    dispatcher.addEventListenerWithSceneGraphPriority(
        EventListenerCustom::create(EventNames::kSonivexSettings, [this](EventCustom*) { EnableButtons(); }),
        this);
    EventListenerKeyboard* keys = EventListenerKeyboard::create();
    keys->onKeyPressed = [this](KeyCode key, Event* event) { onKeyPressed(key, event); };
    keys->onKeyReleased = [this](KeyCode key, Event* event) { onKeyReleased(key, event); };
    dispatcher.addEventListenerWithSceneGraphPriority(keys, this);
}

// With kSoundOn, kSoundOff and false, the item tagged 2 is hidden and the one tagged 3 is shown.
void MenuLayer::showSwitch(int onTag, int offTag, bool on) {
    m_menu->getChildByTag(onTag)->setVisible(on);
    m_menu->getChildByTag(offTag)->setVisible(!on);
}

void MenuLayer::onPlay(Ref*) {
    GameSounds::playClick();
    std::vector<Action*> wiggle;
    // Seven turns of 0.05 s take 0.35 s, within the 0.75 s fade started below. The angles are
    // absolute, so the final 0 leaves the button upright.
    for (float angle : {6.0f, -6.0f, 6.0f, -6.0f, 6.0f, -6.0f, 0.0f})
        wiggle.push_back(RotateTo::create(0.05f, angle));
    m_menu->getChildByTag(kPlay)->runAction(Sequence::create(wiggle));
    goTo<LevelsScene>(kFadeSeconds);
}

void MenuLayer::onHighScore(Ref*) {
    GameSounds::playClick();
    m_menu->getChildByTag(kHighScore)
        ->runAction(Sequence::create(ScaleTo::create(0.05f, 0.5f), ScaleTo::create(0.05f, 1.0f)));
    InterfaceManagerInstance::getInstance()->getInterfaceManager()->ShowLeaderboard(1);
}

void MenuLayer::onHelp(Ref*) {
    GameSounds::playClick();
    goTo<HelpScene>(kFadeSeconds);
}

void MenuLayer::OnCreditScreen(Ref*) {
    GameSounds::playClick();
    goTo<CreditScreen>(kFadeSeconds);
}

void MenuLayer::onSettingsBtnClicked(Ref*) {
    GameSounds::playClick();
    m_isPanelOpen = true;
    // A disabled menu keeps taps from reaching the buttons behind the panel, including the one
    // that would open a second panel.
    m_menu->setEnabled(false);
    m_sonivexView = new SonivexView();
    addChild(m_sonivexView, 100);
    m_sonivexView->release();
}

void MenuLayer::onMusic(Ref*) {
    auto* settings = SettingsStore::getInstance();
    auto* audio = AudioEngine::getInstance();
    // The new state is the opposite of the stored one: a stored true becomes false, the tune stops
    // and the off button appears.
    const bool music = !settings->getBoolForKey(SettingKeys::kMusic);
    settings->setBoolForKey(SettingKeys::kMusic, music);
    if (music) {
        audio->playBackgroundMusic(kMenuTune, false);
    } else {
        audio->stopBackgroundMusic();
    }
    showSwitch(kMusicOn, kMusicOff, music);
}

void MenuLayer::onSound(Ref*) {
    auto* settings = SettingsStore::getInstance();
    const bool sound = !settings->getBoolForKey(SettingKeys::kSound);
    // An Obstacle copies this setting when it is built, so a change counts for those built
    // afterwards.
    settings->setBoolForKey(SettingKeys::kSound, sound);
    showSwitch(kSoundOn, kSoundOff, sound);
}

void MenuLayer::EnableButtons() {
    m_menu->setEnabled(true);
    m_isPanelOpen = false;
    // Without a panel the call merely enables the menu, so repeating it is harmless.
    if (!m_sonivexView) return;
    SonivexView* panel = m_sonivexView;
    // Cleared before the removal, since the child list may hold the last reference and the member
    // would then point to a destroyed panel.
    m_sonivexView = nullptr;
    panel->removeFromParentAndCleanup(true);
}

void MenuLayer::onKeyPressed(KeyCode, Event*) {}

void MenuLayer::onKeyReleased(KeyCode key, Event*) {
    if (key != KeyCode::Back) return;
    if (m_isPanelOpen) {
        EnableButtons();
    } else {
        InterfaceManagerInstance::getInstance()->getInterfaceManager()->showExitPopUp();
    }
}

MenuScene::MenuScene() {
    // MenuLayer is a Scene too: here it is a child, while LoadingLayer runs it directly, so it
    // must work both ways.
    m_menuLayer = new MenuLayer();
    addChild(m_menuLayer);
    m_menuLayer->release();
}

MenuScene::~MenuScene() {
    if (m_menuLayer) removeChild(m_menuLayer, true);
    m_menuLayer = nullptr;
}
