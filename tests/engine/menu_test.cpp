// Menus and their items: which item a tap reaches, what it shows meanwhile,
// and how menus share touches with each other and with the layers below.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/director.h"
#include "engine/event.h"
#include "engine/label.h"
#include "engine/menu.h"
#include "engine/scene.h"
#include "engine/sprite.h"
#include "engine/texture.h"
#include "engine_fixture.h"

using namespace engine;

namespace {

// Drives menus through simulated touches and checks which item's callback ran, which item looks
// pressed and which picture is drawn. Buttons append their name to a shared log, and a swallowing
// layer far below adds "layer" when a touch gets past every menu, so an empty log means that a
// menu claimed the touch and did nothing. Menus must be in the running scene before they are
// tapped.
class MenuTest : public engine_test::EngineFixture {
  protected:
    // A 100 x 50 picture button centred at the point that logs its name when activated.
    MenuItemImage* button(const std::string& name, Vec2 at) {
        // One picture serves both states, as most tests ask isSelected() and not what is drawn.
        // The name is captured by value because the callback outlives this call.
        MenuItemImage* item =
            MenuItemImage::create("button.png", "button.png", [this, name](Ref*) { log.push_back(name); });
        item->setPosition(at);
        return item;
    }

    // A layer below everything that claims whatever reaches it.
    void addCatchAllLayer(Scene* scene) {
        Layer* layer = Layer::create();
        // The low z places the layer beneath menus added with z 0 or above, so it is asked after
        // them.
        scene->addChild(layer, -10);
        auto* listener = EventListenerTouchOneByOne::create();
        listener->setSwallowTouches(true);
        listener->onTouchBegan = [this](Touch*, Event*) {
            log.push_back("layer");
            return true;
        };
        director()->getEventDispatcher().addEventListenerWithSceneGraphPriority(listener, layer);
    }

    TextureId drawnTextureOf(const std::string& file) const {
        // Looks the picture up without loading it: a file that is not in the cache gives
        // kNoTexture.
        Texture* texture = director()->getTextureCache().getTextureForKey(file);
        return texture ? texture->getId() : kNoTexture;
    }
    // Lists textures in drawing order, taken from the last drawn frame, so a changed item shows up
    // only after another frame.
    std::vector<TextureId> drawnTextures() {
        std::vector<TextureId> ids;
        for (const Quad& quad : backend().getLastFrame().quads) ids.push_back(quad.texture);
        return ids;
    }

    std::vector<std::string> log;
};

TEST_F(MenuTest, TwoMenusAndALayerShareTouchesTopFirst) {
    Scene* scene = runScene();
    addCatchAllLayer(scene);
    // Lower menu: item over 150..250 x 175..225. Upper menu: overlaps it from x 200.
    MenuItemImage* lowerItem = button("lower", {200.0f, 200.0f});
    Menu* lower = Menu::create(lowerItem);
    // The two items of the upper menu lie far apart, with empty space between them that the menu
    // must not claim.
    Menu* upper = Menu::create(button("upper", {250.0f, 200.0f}), button("upper.far", {600.0f, 800.0f}));
    scene->addChild(upper, 2);
    scene->addChild(lower, 1);
    // A menu sits at the origin, so the positions of its items are also the touch positions used
    // below.
    ASSERT_EQ(lower->getPosition(), Vec2(0.0f, 0.0f));
    ASSERT_EQ(lower->getChildren().front(), lowerItem);

    const struct {
        Vec2 at;
        const char* heard;
    } cases[] = {
        {{225.0f, 200.0f}, "upper"},      // both items: the upper menu is asked first and swallows
        {{160.0f, 200.0f}, "lower"},      // only the lower item
        {{250.0f, 175.0f}, "upper"},      // the edge of the content rectangle counts
        {{600.0f, 800.0f}, "upper.far"},  // a second item of the same menu
        {{400.0f, 500.0f}, "layer"},      // no item: neither menu claims, the layer does
        {{200.0f, 226.0f}, "layer"},      // just above the lower item
    };
    for (const auto& c : cases) {
        log.clear();
        tap(c.at);
        // The log must hold exactly one entry, which also proves that a menu swallows the touch it
        // claims.
        EXPECT_EQ(log, (std::vector<std::string>{c.heard})) << c.at.x << "," << c.at.y;
    }
}

TEST_F(MenuTest, ATapActivatesTheItemUnderTheFingerWhenItIsLifted) {
    Scene* scene = runScene();
    addCatchAllLayer(scene);
    MenuItemImage* left = button("left", {100.0f, 100.0f});
    MenuItemImage* right = button("right", {300.0f, 100.0f});
    scene->addChild(Menu::create(left, right));

    touchBegan({100.0f, 100.0f});
    EXPECT_TRUE(left->isSelected());
    // The finger slides without lifting: the highlight follows it from item to item, and no
    // callback runs yet.
    touchMoved({300.0f, 100.0f});
    EXPECT_FALSE(left->isSelected());
    EXPECT_TRUE(right->isSelected());
    touchMoved({500.0f, 500.0f});
    EXPECT_FALSE(right->isSelected()) << "off every item nothing is lit";
    // No move back to this point was sent, so the position of the lift itself decides which item
    // is activated.
    touchEnded({300.0f, 100.0f});
    EXPECT_EQ(log, (std::vector<std::string>{"right"})) << "lifted over another item: that one";
    EXPECT_FALSE(right->isSelected());

    log.clear();
    touchBegan({100.0f, 100.0f});
    touchEnded({500.0f, 500.0f});
    EXPECT_TRUE(log.empty()) << "lifted over empty space: nothing, and the layer never saw it";

    touchBegan({100.0f, 100.0f});
    // A cancelled touch clears the highlight like a lifted one, but activates nothing even though
    // the finger is over the item.
    touchCancelled({100.0f, 100.0f});
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(left->isSelected());
}

TEST_F(MenuTest, DisabledAndHiddenItemsAndMenusTakeNoTaps) {
    Scene* scene = runScene();
    addCatchAllLayer(scene);
    MenuItemImage* under = button("under", {100.0f, 100.0f});
    MenuItemImage* over = button("over", {100.0f, 100.0f});  // drawn over "under", same place
    MenuItemImage* alone = button("alone", {400.0f, 100.0f});
    // Later items are drawn over earlier ones and are asked first, so "over" hides "under" at the
    // same place.
    Menu* menu = Menu::create(under, over, alone);
    scene->addChild(menu);

    tap({100.0f, 100.0f});
    over->setVisible(false);
    tap({100.0f, 100.0f});
    over->setVisible(true);
    over->setEnabled(false);
    tap({100.0f, 100.0f});
    alone->setEnabled(false);
    tap({400.0f, 100.0f});
    alone->setEnabled(true);
    alone->setVisible(false);
    tap({400.0f, 100.0f});
    // The five taps in turn: "over" is on top; hidden, then disabled, it lets "under" take the
    // tap; "alone" disabled, then hidden, leaves nothing to claim, so the layer hears it.
    EXPECT_EQ(log, (std::vector<std::string>{"over", "under", "under", "layer", "layer"}));

    log.clear();
    menu->setEnabled(false);
    tap({100.0f, 100.0f});
    menu->setEnabled(true);
    menu->setVisible(false);
    tap({100.0f, 100.0f});
    menu->setVisible(true);
    tap({100.0f, 100.0f});
    // A disabled or hidden menu lets touches through. The last tap gives "under" because "over" is
    // still disabled from the first part.
    EXPECT_EQ(log, (std::vector<std::string>{"layer", "layer", "under"}));

    // An item without a callback is claimed and does nothing, as locked levels do.
    log.clear();
    MenuItemImage* locked = MenuItemImage::create("button.png", "button.png");
    locked->setPosition(600.0f, 600.0f);
    menu->addItem(locked);
    tap({600.0f, 600.0f});
    // The layer is silent too, so the item swallowed the touch although it had nothing to run.
    EXPECT_TRUE(log.empty());
}

TEST_F(MenuTest, HitTestUsesTheItemsOwnRectangle) {
    Scene* scene = runScene();
    MenuItemImage* item = button("item", {384.0f, 512.0f});
    Menu* menu = Menu::create(item);
    Node* box = Node::create();  // a menu inside a moved parent, as in the consent panel
    box->setPosition(100.0f, 0.0f);
    box->addChild(menu);
    scene->addChild(box);

    // The point is in scene coordinates: the parent's shift of 100 moves the item's centre from
    // 384 to 484, so the unshifted point of the next check misses.
    EXPECT_EQ(menu->getItemForTouch({484.0f, 512.0f}), item);
    EXPECT_EQ(menu->getItemForTouch({384.0f, 512.0f}), nullptr);
    item->setScale(2.0f);  // now 200 x 100 on screen
    // At double size the item covers 384..584 by 462..562, which holds this point; at normal size
    // it ends at 534 by 537.
    EXPECT_EQ(menu->getItemForTouch({580.0f, 560.0f}), item);
    item->setScale(1.0f);
    item->setRotation(90.0f);  // now 50 wide and 100 high on screen
    // Turned by 90 degrees it covers 459..509 by 462..562. This point is inside only because of
    // the turn, and (530, 512) has fallen outside for the same reason.
    EXPECT_EQ(menu->getItemForTouch({484.0f, 560.0f}), item);
    EXPECT_EQ(menu->getItemForTouch({530.0f, 512.0f}), nullptr);
}

TEST_F(MenuTest, PictureItemShowsItsPicturesAndTakesTheNormalSize) {
    Scene* scene = runScene();
    MenuItemImage* item = MenuItemImage::create("button.png", "button_down.png", "button_off.png");
    item->setPosition(200.0f, 200.0f);
    scene->addChild(Menu::create(item));
    // The size comes from the normal picture, whichever one is being shown.
    EXPECT_EQ(item->getContentSize(), Size(100.0f, 50.0f));

    frames(1);
    EXPECT_EQ(drawnTextures(), (std::vector<TextureId>{drawnTextureOf("button.png")}));
    touchBegan({200.0f, 200.0f});
    // Reads the last frame without a frames() call of its own, so it relies on the touch helper
    // having drawn one. The change by setEnabled further down needs an explicit frame.
    EXPECT_EQ(drawnTextures(), (std::vector<TextureId>{drawnTextureOf("button_down.png")}));
    touchEnded({200.0f, 200.0f});
    EXPECT_EQ(drawnTextures(), (std::vector<TextureId>{drawnTextureOf("button.png")}));
    item->setEnabled(false);
    frames(1);
    EXPECT_EQ(drawnTextures(), (std::vector<TextureId>{drawnTextureOf("button_off.png")}));
}

TEST_F(MenuTest, LabelItemGreysWhenDisabledButAColourSetAfterwardsWins) {
    Scene* scene = runScene();
    Label* label = Label::createWithTTF("0", engine_test::kTestFont, 27.0f);
    MenuItemLabel* item = MenuItemLabel::create(label);
    scene->addChild(Menu::create(item));

    item->setEnabled(false);
    EXPECT_EQ(label->getColor(), Color3B::kGray);
    item->setColor(Color3B::kRed);  // the HUD's score label
    EXPECT_EQ(label->getColor(), Color3B::kRed);
    // The item is already disabled, so this call changes no state and must not apply the grey
    // again.
    item->setEnabled(false);
    EXPECT_EQ(label->getColor(), Color3B::kRed) << "disabling again does not undo the colour";
    item->setEnabled(true);
    // Enabling does not bring back the colour from before the grey when another has been set
    // since.
    EXPECT_EQ(label->getColor(), Color3B::kRed);

    const float oneDigit = item->getContentSize().width;
    item->setString("12345");
    EXPECT_EQ(item->getString(), "12345");
    // Five digits against one; the factor 3 leaves room for digits of different widths.
    EXPECT_GT(item->getContentSize().width, oneDigit * 3.0f) << "the item grows with its label";
}

TEST_F(MenuTest, CallbackMayRemoveItsOwnMenu) {
    Scene* scene = runScene();
    // Declared before the callback that captures it by reference, and assigned before the tap that
    // runs the callback.
    Menu* popup = nullptr;
    MenuItemImage* resume = MenuItemImage::create("button.png", "button.png", [&](Ref* sender) {
        // The sender is compared before the removal, while the menu and its children still exist.
        log.push_back(sender == popup->getChildren().front() ? "resume" : "wrong sender");
        popup->removeFromParent();  // the pop-up goes while its own touch is handled
    });
    resume->setPosition(100.0f, 100.0f);
    popup = Menu::create(resume);
    scene->addChild(popup);
    tap({100.0f, 100.0f});
    // Another frame after the removal shows that nothing still tries to draw or update the menu
    // that has gone.
    frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"resume"}));
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

TEST_F(MenuTest, AMenuPausedOrRemovedMidTouchForgetsIt) {
    Scene* scene = runScene();
    addCatchAllLayer(scene);
    MenuItemImage* item = button("item", {100.0f, 100.0f});
    Menu* menu = Menu::create(item);
    scene->addChild(menu);

    menu->pause();
    tap({100.0f, 100.0f});
    menu->resume();
    // The tap went past the paused menu to the layer, so pausing silences the menu's listener
    // without taking it out of the scene.
    EXPECT_EQ(log, (std::vector<std::string>{"layer"}));

    log.clear();
    // Keeps the menu and its item alive while they are outside the scene; the test goes on using
    // both.
    RefPtr<Menu> keep(menu);
    touchBegan({100.0f, 100.0f});
    // Removed without cleanup while a finger holds the item, so the menu has to drop the touch and
    // the highlight by itself.
    scene->removeChild(menu, false);
    EXPECT_FALSE(item->isSelected());
    // The menu is outside the scene now, so it does not hear this end and must not wait for it.
    touchEnded({100.0f, 100.0f});
    scene->addChild(menu);
    tap({100.0f, 100.0f});
    // A single "item" comes from the last tap; the lift made while the menu was away activated
    // nothing.
    EXPECT_EQ(log, (std::vector<std::string>{"item"})) << "the lost touch did not keep the menu busy";
}

}  // namespace
