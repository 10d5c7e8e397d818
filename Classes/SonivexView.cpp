#include "SonivexView.h"

#include "EventNames.h"
#include "GameSounds.h"
#include "InterfaceManager.h"
#include "InterfaceManagerInstance.h"
#include "SettingKeys.h"
#include "engine/application.h"
#include "engine/director.h"
#include "engine/event.h"
#include "engine/label.h"
#include "engine/menu.h"
#include "engine/settings.h"
#include "engine/sprite.h"

using namespace engine;

#ifndef WOBBITY_PRIVACY_POLICY_URL
#error "WOBBITY_PRIVACY_POLICY_URL is a build setting (Classes/CMakeLists.txt)"
#endif

namespace {
constexpr const char* kFont = "fonts/arial.ttf";

Label* panelText(const char* text, float size, Size box, Vec2 position) {
    Label* label = Label::createWithTTF(text, kFont, size, box, TextHAlign::Center, TextVAlign::Center);
    label->enableShadow({0, 0, 0, 171}, {2.0f, -2.0f}, 0);
    label->setPosition(position);
    return label;
}

MenuItem* panelButton(const char* picture, Vec2 position, std::function<void()> handler) {
    MenuItem* item = MenuItemImage::create(picture, picture, [handler](Ref*) { handler(); });
    item->setPosition(position);
    return item;
}
}  // namespace

SonivexView::SonivexView() {
    addChild(LayerColor::create({87, 100, 121, 250}), 0);
    Sprite* box = Sprite::create("sonivex/bgBox.png");
    box->setPosition({384.0f, 512.0f});
    addChild(box, 100);
    const float w = box->getContentSize().width;

    m_boxButton = panelButton("sonivex/smlBox.png", {400.0f, 285.0f}, [this] { onBoxBtnClicked(); });
    m_tickButton = panelButton("sonivex/tick.png", {400.0f, 285.0f}, [this] { OncheckMarkBtnClicked(); });
    MenuItem* close = panelButton("sonivex/close.png", {485.0f, 445.0f}, [this] { CloseButtonClicked(); });
    showCaptureOn(SettingsStore::getInstance()->getBoolForKey(SettingKeys::kLastMicStatus));
    MenuItem* policy = panelButton("sonivex/policy.png", {w / 2.0f, 65.0f}, [this] { OnPolicyBtnClicked(); });
    policy->addChild(
        panelText("Privacy Policy", 40.0f, {319.0f, 80.0f}, {policy->getContentSize().width / 2.0f, 42.5f}),
        2);
    Menu* menu = Menu::createWithArray({m_boxButton, m_tickButton, close, policy});
    menu->setPosition({0.0f, 0.0f});
    box->addChild(menu, 0);

    box->addChild(panelText("Settings", 50.0f, {w, 250.0f}, {150.0f, 440.0f}), 2);
    box->addChild(panelText("OPT-OUT :", 40.0f, {w, 250.0f}, {150.0f, 285.0f}), 2);
    box->addChild(
        panelText("Turn off audio permission so this app won't capture your TV viewership details and "
                  "show you TV related content and ads.",
                  25.0f, {w - 50.0f, 245.0f}, {280.0f, 170.0f}),
        2);

    auto& dispatcher = Director::getInstance()->getEventDispatcher();
    dispatcher.addEventListenerWithSceneGraphPriority(
        EventListenerCustom::create(EventNames::kSonivexStatusTrue,
                                    [this](EventCustom*) { OnCallBackSucceeded(); }),
        this);
    dispatcher.addEventListenerWithSceneGraphPriority(
        EventListenerCustom::create(EventNames::kSonivexStatusFalse,
                                    [this](EventCustom*) { OnCallBackFailed(); }),
        this);
}

SonivexView::~SonivexView() = default;

bool SonivexView::showsOptedOut() const {
    return m_tickButton->isVisible();
}

void SonivexView::showCaptureOn(bool on) {
    m_tickButton->setVisible(!on);
    m_boxButton->setEnabled(on);
}

void SonivexView::ask(int isResume) {
    GameSounds::playClick();
    if (m_isRequestPending) return;
    m_isRequestPending = true;
    InterfaceManagerInstance::getInstance()->getInterfaceManager()->OnPauseAndResumeSonivex(isResume);
}

void SonivexView::onBoxBtnClicked() {
    ask(0);
}

void SonivexView::OncheckMarkBtnClicked() {
    ask(1);
}

void SonivexView::OnCallBackSucceeded() {
    m_isRequestPending = false;
    showCaptureOn(true);
}

void SonivexView::OnCallBackFailed() {
    m_isRequestPending = false;
    showCaptureOn(false);
}

void SonivexView::CloseButtonClicked() {
    GameSounds::playClick();
    Director::getInstance()->getEventDispatcher().dispatchCustomEvent(EventNames::kSonivexSettings);
}

void SonivexView::OnPolicyBtnClicked() {
    GameSounds::playClick();
    if (Application* app = Application::getInstance()) app->openURL(WOBBITY_PRIVACY_POLICY_URL);
}
