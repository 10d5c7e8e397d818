/*
 * Builds the two panels of the desktop host and puts them on the running scene. The constructor
 * makes what both share: backdrop, modal menu and back-key listener. Each show function then adds
 * its own picture, labels and buttons, sets m_onBack, and ends in open(), which attaches the panel
 * under a fixed tag. current() finds it again by that tag, which is how a second request is kept
 * from stacking another panel on the first.
 */
#include "host_panels.h"

#include <algorithm>

#include "GameSounds.h"
#include "engine/director.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/menu.h"
#include "engine/sprite.h"

namespace desktop {

using namespace engine;

namespace {
// Above every layer and pop-up the game adds to its scenes.
constexpr int kPanelZOrder = 10000;
constexpr int kPanelTag = 0x484f5354;  // one per scene, found by this tag
constexpr const char* kFont = "Almonte.ttf";
constexpr Vec2 kCentre{384.0f, 512.0f};
// Tied to the two columns of five in showBestScores(): an eleventh score (i = 10) would get x 398
// and row 0, right on top of the sixth.
constexpr std::size_t kScoresShown = 10;
// The scores in the pop-ups' glyphs: '.', '/', then the digits.
constexpr const char* kScoreGlyphs = "GAME_LOST/ScoreNumStripe.png";

Label* text(const std::string& words, float size, Size box = Size(), TextHAlign align = TextHAlign::Center) {
    Label* label = Label::createWithTTF(words, kFont, size, box, align, TextVAlign::Center);
    label->enableShadow({0, 0, 0, 171}, {2.0f, -2.0f}, 0);
    return label;
}
}  // namespace

// Child order within a panel: backdrop 0, the panel's own picture 1, menu 2, and labels 3, so the
// words lie over the pictures.
HostPanel::HostPanel() {
    Sprite* backdrop = Sprite::create("GAME_PAUSE/TransparentBasePopups.png");
    backdrop->setPosition(kCentre);
    addChild(backdrop, 0);
    m_menu = Menu::create();
    // At the origin, so buttons are placed in the same coordinates as the panel's other children.
    m_menu->setPosition({0.0f, 0.0f});
    m_menu->setModal(true);
    addChild(m_menu, 2);

    EventListenerKeyboard* keys = EventListenerKeyboard::create();
    // The press is swallowed and the release does the work, so the screen beneath does not act on
    // the press while the panel is up.
    keys->onKeyPressed = [](KeyCode key, Event* event) {
        if (key == KeyCode::Back) event->stopPropagation();
    };
    keys->onKeyReleased = [this](KeyCode key, Event* event) {
        if (key == KeyCode::Back) onBackKey(event);
    };
    Director::getInstance()->getEventDispatcher().addEventListenerWithSceneGraphPriority(keys, this);
}

HostPanel* HostPanel::current() {
    Scene* scene = Director::getInstance()->getRunningScene();
    return scene ? dynamic_cast<HostPanel*>(scene->getChildByTag(kPanelTag)) : nullptr;
}

HostPanel* HostPanel::open(HostPanel* panel) {
    // Takes over the reference that came with new. The scene holds its own after addChild; without
    // a scene this was the only one, and the panel is freed on return.
    RefPtr<HostPanel> owned = RefPtr<HostPanel>::adopt(panel);
    Scene* scene = Director::getInstance()->getRunningScene();
    if (!scene) {
        logWarning("host: no screen to show a panel on");
        return nullptr;
    }
    scene->addChild(panel, kPanelZOrder, kPanelTag);
    return panel;
}

void HostPanel::close() {
    removeFromParentAndCleanup(true);
}

void HostPanel::onBackKey(Event* event) {
    event->stopPropagation();
    // Held across the handler: it closes the panel.
    RefPtr<HostPanel> keepAlive(this);
    GameSounds::playClick();
    // m_onBack is a member of the panel, so without the reference above, closing could destroy the
    // function while it is still running.
    if (m_onBack) m_onBack();
}

void HostPanel::addTitle(const std::string& words, Vec2 at, float size) {
    Label* label = text(words, size, {520.0f, size * 1.6f});
    label->setPosition(at);
    addChild(label, 3);
}

// The click sound is played here for each text button, so handlers do not play it themselves.
MenuItem* HostPanel::addTextButton(const std::string& words, Vec2 at, std::function<void()> handler) {
    MenuItem* button = MenuItemImage::create("sonivex/policy.png", "sonivex/policy.png", [handler](Ref*) {
        GameSounds::playClick();
        handler();
    });
    const Size size = button->getContentSize();
    Label* label = text(words, 44.0f, size);
    // The label is a child of the button, so it is placed in the button's unscaled size and
    // shrinks with it: 44 points at 0.72 show as about 32.
    label->setPosition({size.width / 2.0f, size.height / 2.0f + 3.0f});
    button->addChild(label, 2);
    button->setPosition(at);
    button->setScale(0.72f);
    m_menu->addItem(button);
    return button;
}

HostPanel* HostPanel::showQuitQuestion(std::function<void()> onQuit) {
    // Whichever panel is up is returned, even the score board, and the onQuit passed in this time
    // is dropped.
    if (HostPanel* shown = current()) return shown;
    auto* panel = new HostPanel();
    Sprite* base = Sprite::create("GAME_PAUSE/PopupBase.png");
    base->setPosition(kCentre);
    panel->addChild(base, 1);
    panel->addTitle("Quit Wobbity?", {384.0f, 568.0f}, 54.0f);
    panel->addTextButton("Yes", {254.0f, 462.0f}, [panel, onQuit] {
        panel->close();
        if (onQuit) onQuit();
    });
    MenuItem* no = panel->addTextButton("No", {514.0f, 462.0f}, [panel] { panel->close(); });
    // A stray Enter as the question appears closes it and does not end the game.
    panel->getMenu()->setDefaultFocusItem(no);
    // The panel is captured as a plain pointer because it owns this function; a counted reference
    // here would keep the panel alive for good.
    panel->m_onBack = [panel] { panel->close(); };
    return open(panel);
}

HostPanel* HostPanel::showBestScores(const std::vector<int>& scores) {
    if (HostPanel* shown = current()) return shown;
    auto* panel = new HostPanel();
    Sprite* box = Sprite::create("sonivex/bgBox.png");
    box->setPosition(kCentre);
    panel->addChild(box, 1);
    panel->addTitle("Best scores", {384.0f, 704.0f}, 54.0f);
    if (scores.empty()) {
        Label* none = text("No scores yet:\nfinish a level!", 40.0f, {480.0f, 200.0f});
        none->setPosition({384.0f, 500.0f});
        panel->addChild(none, 3);
    }
    // Two columns of five, 1 to 5 on the left and 6 to 10 on the right; two
    // rows above the box's seam and three below it.
    constexpr float kRows[] = {602.0f, 554.0f, 462.0f, 414.0f, 366.0f};
    const std::size_t shown = std::min(scores.size(), kScoresShown);
    for (std::size_t i = 0; i < shown; ++i) {
        // Score 8 (i = 7) goes to x 398 and row 7 % 5 = 2, which is y 462.
        const float x = i < 5 ? 126.0f : 398.0f;
        const float y = kRows[i % 5];
        // The rank is right-aligned in a box 56 wide starting at x, so its dot ends at about x +
        // 56 and the score starts 12 further on, whether the rank has one digit or two.
        Label* rank = text(std::to_string(i + 1) + ".", 34.0f, {56.0f, 50.0f}, TextHAlign::Right);
        rank->setAnchorPoint({0.0f, 0.5f});
        rank->setPosition({x, y});
        panel->addChild(rank, 3);
        // The glyphs have no minus sign; a score below zero (a hand-edited file) is written in the font.
        Label* score = scores[i] >= 0 ? Label::createWithCharMap(kScoreGlyphs, 43, 53, '.')
                                      : text("", 40.0f, {}, TextHAlign::Left);
        score->setString(std::to_string(scores[i]));
        score->setAnchorPoint({0.0f, 0.5f});
        // Only the picture glyphs are shrunk: 53 high becomes about 38, close to the 40 points of
        // the font used for negative scores.
        if (scores[i] >= 0) score->setScale(0.72f);
        score->setPosition({x + 68.0f, y});
        panel->addChild(score, 3);
    }
    MenuItem* back = MenuItemImage::create("GAME_LOST/bac1.png", "GAME_LOST/bac.png", [panel](Ref*) {
        GameSounds::playClick();
        panel->close();
    });
    back->setPosition({384.0f, 294.0f});
    panel->getMenu()->addItem(back);
    panel->getMenu()->setDefaultFocusItem(back);
    panel->m_onBack = [panel] { panel->close(); };
    return open(panel);
}

}  // namespace desktop
