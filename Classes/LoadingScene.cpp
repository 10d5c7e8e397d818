#include "LoadingScene.h"

#include "InterfaceManager.h"
#include "InterfaceManagerInstance.h"
#include "MenuLayer.h"
#include "SettingKeys.h"
#include "engine/actions.h"
#include "engine/director.h"
#include "engine/settings.h"
#include "engine/sprite.h"
#include "engine/texture.h"

using namespace engine;

namespace {
constexpr float kShowSeconds = 5.0f;
constexpr float kFadeSeconds = 0.4f;
}  // namespace

LoadingScene::LoadingScene() {
    addChild(LayerColor::create({15, 16, 16, 255}));
    m_loadingLayer = new LoadingLayer();
    addChild(m_loadingLayer);
    m_loadingLayer->release();  // the scene's child list holds it now
}

LoadingScene::~LoadingScene() {
    if (m_loadingLayer) {
        removeChild(m_loadingLayer, true);
        m_loadingLayer = nullptr;
    }
    // Frees "loading.png" once the menu has replaced this screen.
    Director::getInstance()->getTextureCache().removeUnusedTextures();
}

LoadingLayer::LoadingLayer() {
    Sprite* picture = Sprite::create("loading.png");
    picture->setPosition({384.0f, 512.0f});
    addChild(picture, 0);
    // The layer's actions start when it enters, so the wait counts from the first shown frame.
    runAction(Sequence::create(DelayTime::create(kShowSeconds), CallFunc::create([this] { LoadGame(); })));
}

LoadingLayer::~LoadingLayer() {
    removeAllChildrenWithCleanup(true);
}

void LoadingLayer::LoadGame() {
    auto* settings = SettingsStore::getInstance();
    if (!settings->getBoolForKey(SettingKeys::kLaunchAds)) {
        settings->setBoolForKey(SettingKeys::kLaunchAds, true);
        settings->flush();
    } else {
        InterfaceManagerInstance::getInstance()->getInterfaceManager()->showInterstitial(1);
    }
    auto* menu = new MenuLayer();
    Director::getInstance()->replaceScene(menu, kFadeSeconds);
    menu->release();
}
