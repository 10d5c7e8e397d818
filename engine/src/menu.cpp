/*
 * Turns touches on a menu into selection changes and callbacks on its items. The menu follows one
 * touch at a time: the beginning picks the item under it, moves shift the selection, and the end
 * activates whatever item lies under the lifted finger. Items hold the enabled and selected state,
 * and the picture and label kinds override the state changes to update what is shown. Menus also
 * join the director's focus ring, which they leave when destroyed.
 */
#include "engine/menu.h"

#include <typeinfo>

#include "engine/director.h"
#include "engine/event.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/sprite.h"

namespace engine {

// ---- MenuItem

MenuItem::MenuItem(Callback callback) : m_callback(std::move(callback)) {
    setAnchorPoint({0.5f, 0.5f});
}

MenuItem* MenuItem::create(Callback callback) {
    return autoreleased(new MenuItem(std::move(callback)));
}

void MenuItem::activate() {
    if (!m_enabled || !m_callback) return;
    // The callback may remove the item, or replace its own callback.
    RefPtr<MenuItem> keepAlive(this);
    // Called through a copy, since assigning m_callback during the call would destroy the function
    // object that is running.
    const Callback callback = m_callback;
    callback(this);
}

void MenuItem::selected() {
    m_selected = true;
}

void MenuItem::unselected() {
    m_selected = false;
}

void MenuItem::setEnabled(bool enabled) {
    m_enabled = enabled;
}

bool MenuItem::containsWorldPoint(Vec2 worldPoint) const {
    const Size size = getContentSize();
    // The point is brought into the item's own space, so rotation and scale, its own and its
    // ancestors', are taken into account. The box starts at zero whatever the anchor point is.
    return Rect(0.0f, 0.0f, size.width, size.height).containsPoint(convertToNodeSpace(worldPoint));
}

// ---- MenuItemSprite

MenuItemSprite::MenuItemSprite(Callback callback) : MenuItem(std::move(callback)) {}

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Callback callback) {
    return create(normal, selected, nullptr, std::move(callback));
}

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Node* disabled, Callback callback) {
    auto* item = autoreleased(new MenuItemSprite(std::move(callback)));
    item->setNormalImage(normal);
    item->setSelectedImage(selected);
    item->setDisabledImage(disabled);
    return item;
}

// Takes the slot by reference so that one routine serves all three images. The slot is overwritten
// right after the old image is removed, because showCurrentImage goes through every slot and must
// not meet a released node. The new image must have no parent, or addChild refuses it.
void MenuItemSprite::replaceImage(Node*& slot, Node* image) {
    if (slot == image) return;
    if (slot) removeChild(slot, true);
    slot = image;
    if (image) {
        image->setAnchorPoint({0.0f, 0.0f});
        image->setPosition(0.0f, 0.0f);
        addChild(image);
    }
    showCurrentImage();
}

void MenuItemSprite::setNormalImage(Node* image) {
    replaceImage(m_normalImage, image);
    // Only the normal image sets the item's size, and so its touch area; selected or disabled
    // images of another size do not alter it. A null image leaves the size at zero.
    setContentSize(image ? image->getContentSize() : Size());
}

void MenuItemSprite::setSelectedImage(Node* image) {
    replaceImage(m_selectedImage, image);
}

void MenuItemSprite::setDisabledImage(Node* image) {
    replaceImage(m_disabledImage, image);
}

void MenuItemSprite::selected() {
    // The base class goes first because showCurrentImage reads the state it stores.
    MenuItem::selected();
    showCurrentImage();
}

void MenuItemSprite::unselected() {
    MenuItem::unselected();
    showCurrentImage();
}

void MenuItemSprite::setEnabled(bool enabled) {
    MenuItem::setEnabled(enabled);
    showCurrentImage();
}

// Disabled wins over selected, and a state without an image of its own falls back to the normal
// one. An item that is both selected and disabled, with no disabled image, therefore shows the
// normal image.
void MenuItemSprite::showCurrentImage() {
    Node* shown = m_normalImage;
    if (!isEnabled()) {
        if (m_disabledImage) shown = m_disabledImage;
    } else if (isSelected() && m_selectedImage) {
        shown = m_selectedImage;
    }
    for (Node* image : {m_normalImage, m_selectedImage, m_disabledImage}) {
        if (image) image->setVisible(image == shown);
    }
}

// ---- MenuItemImage

MenuItemImage* MenuItemImage::create(const std::string& normalFile, const std::string& selectedFile,
                                     Callback callback) {
    return create(normalFile, selectedFile, "", std::move(callback));
}

MenuItemImage* MenuItemImage::create(const std::string& normalFile, const std::string& selectedFile,
                                     const std::string& disabledFile, Callback callback) {
    auto* item = autoreleased(new MenuItemImage(std::move(callback)));
    item->setNormalImage(Sprite::create(normalFile));
    if (!selectedFile.empty()) item->setSelectedImage(Sprite::create(selectedFile));
    if (!disabledFile.empty()) item->setDisabledImage(Sprite::create(disabledFile));
    // A button whose picture is missing or broken still takes taps where it stands.
    const Size size = item->getContentSize();
    // Comes after the images are set, since setNormalImage writes the size. Either side being zero
    // is enough to replace both.
    if (size.width <= 0.0f || size.height <= 0.0f) item->setContentSize(kMissingPictureSize);
    return item;
}

// ---- MenuItemLabel

MenuItemLabel::MenuItemLabel(Label* label, Callback callback)
    : MenuItem(std::move(callback)), m_label(label) {
    ENGINE_ASSERT(label != nullptr, "MenuItemLabel needs a label");
    // The assertion may only log and return, so a null label is handled here; the other methods
    // check m_label for the same reason.
    if (!m_label) return;
    m_colorWhenEnabled = m_label->getColor();
    m_label->setAnchorPoint({0.0f, 0.0f});
    m_label->setPosition(0.0f, 0.0f);
    addChild(m_label);
    fitToLabel();
}

MenuItemLabel* MenuItemLabel::create(Label* label, Callback callback) {
    return autoreleased(new MenuItemLabel(label, std::move(callback)));
}

void MenuItemLabel::fitToLabel() {
    if (m_label) setContentSize(m_label->getContentSize());
}

void MenuItemLabel::setString(const std::string& text) {
    if (!m_label) return;
    m_label->setString(text);
    fitToLabel();
}

const std::string& MenuItemLabel::getString() const {
    // Gives the returned reference something lasting to point to when there is no label.
    static const std::string kEmpty;
    return m_label ? m_label->getString() : kEmpty;
}

void MenuItemLabel::setDisabledColor(Color3B color) {
    m_disabledColor = color;
    // While the item is enabled the colour is only stored; setEnabled applies it later.
    if (!isEnabled() && m_label) m_label->setColor(color);
}

void MenuItemLabel::setColor(Color3B color) {
    m_colorWhenEnabled = color;
    if (m_label) m_label->setColor(color);
}

void MenuItemLabel::setEnabled(bool enabled) {
    if (enabled == isEnabled()) return;
    MenuItem::setEnabled(enabled);
    if (m_label) m_label->setColor(enabled ? m_colorWhenEnabled : m_disabledColor);
}

// The label may have been given a new text directly; the item keeps its size.
void MenuItemLabel::visit(DrawContext& context, const AffineTransform& parentTransform,
                          std::uint8_t parentOpacity, Color3B parentColor) {
    // Has to come before the base visit, which works out the transform from the size: with an
    // anchor of 0.5, growing from 100 to 140 wide moves the left edge from 50 to 70 left of the
    // position.
    fitToLabel();
    MenuItem::visit(context, parentTransform, parentOpacity, parentColor);
}

// ---- Menu

Menu::Menu() {
    // The handlers capture this without holding a reference. The listener is registered for this
    // node, and both Node::cleanup and Node's destructor remove the listeners of their target.
    auto* listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [this](Touch* touch, Event*) { return onTouchBegan(touch); };
    listener->onTouchMoved = [this](Touch* touch, Event*) { onTouchMoved(touch); };
    listener->onTouchEnded = [this](Touch* touch, Event*) { onTouchEnded(touch); };
    listener->onTouchCancelled = [this](Touch*, Event*) { onTouchCancelled(); };
    Director::getInstance()->getEventDispatcher().addEventListenerWithSceneGraphPriority(listener, this);
    Director::getInstance()->getFocusRing().addGroup(this);
}

Menu::~Menu() {
    Director::getInstance()->getFocusRing().removeGroup(this);
}

// Appends to the list without clearing it, in drawing order once the children are sorted. An item
// without a callback is left out here, although a touch can still select it.
void Menu::collectFocusItems(std::vector<MenuItem*>& items) {
    if (!m_enabled || !m_focusable) return;
    sortAllChildren();
    for (Node* child : getChildren()) {
        auto* item = dynamic_cast<MenuItem*>(child);
        if (item && item->isVisible() && item->isEnabled() && item->hasCallback()) items.push_back(item);
    }
}

MenuItem* Menu::getDefaultFocusItem() {
    MenuItem* item = m_defaultFocusItem.get();
    // The handle can outlast the item's stay in this menu, so an item that has since been removed
    // or moved elsewhere does not count.
    return item && item->getParent() == this ? item : nullptr;
}

Menu* Menu::createWithArray(const std::vector<MenuItem*>& items) {
    auto* menu = autoreleased(new Menu());
    for (MenuItem* item : items) {
        if (item) menu->addChild(item);
    }
    return menu;
}

MenuItem* Menu::getItemForTouch(Vec2 worldPoint) {
    sortAllChildren();
    const std::vector<Node*>& children = getChildren();
    // Goes backwards through the drawing order, so where items overlap the one drawn on top wins.
    // Hidden and disabled items are passed over, and one beneath them can take the touch.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(*it);
        if (item && item->isVisible() && item->isEnabled() && item->containsWorldPoint(worldPoint))
            return item;
    }
    return nullptr;
}

bool Menu::isShownOnScreen() const {
    for (const Node* node = this; node; node = node->getParent()) {
        if (!node->isVisible()) return false;
    }
    return true;
}

void Menu::select(MenuItem* item) {
    if (item == m_selectedItem.get()) return;
    // Holds the old item, since the assignment below may drop the last other reference before
    // unselected is called on it. The member is updated before either hook runs, so a hook sees
    // the new selection.
    RefPtr<MenuItem> previous = m_selectedItem;
    m_selectedItem = item;
    if (previous) previous->unselected();
    if (item) item->selected();
}

bool Menu::onTouchBegan(Touch* touch) {
    // While one touch is tracked, a second finger is turned away.
    if (m_tracking || !m_enabled || !isShownOnScreen()) return false;
    MenuItem* item = getItemForTouch(touch->getLocation());
    // A modal menu claims a touch that hits no item too, so that it is swallowed and does not
    // reach what lies behind.
    if (!item && !m_modal) return false;
    m_tracking = true;
    m_trackedTouch = touch->getId();
    select(item);
    return true;
}

void Menu::onTouchMoved(Touch* touch) {
    if (!m_tracking || touch->getId() != m_trackedTouch) return;
    // Sliding off an item unselects it and sliding onto another selects that one; a menu disabled
    // in the middle of a touch selects nothing.
    select(m_enabled ? getItemForTouch(touch->getLocation()) : nullptr);
}

void Menu::onTouchEnded(Touch* touch) {
    if (!m_tracking || touch->getId() != m_trackedTouch) return;
    m_tracking = false;
    // The item's callback may remove this menu, or the item, from the scene.
    RefPtr<Menu> keepAlive(this);
    // The item is looked up afresh at the point of lifting, so it need not be the one first
    // touched. It is held here because select(nullptr) lets go of the menu's reference, and it is
    // unselected before its callback runs.
    RefPtr<MenuItem> lifted = m_enabled ? getItemForTouch(touch->getLocation()) : nullptr;
    select(nullptr);
    if (lifted) lifted->activate();
}

void Menu::onTouchCancelled() {
    m_tracking = false;
    select(nullptr);
}

// A touch tracked when the menu leaves the scene ends here: no item stays lit.
void Menu::onExit() {
    Layer::onExit();
    // If the end of that touch still arrives, onTouchEnded finds nothing tracked and activates no
    // item.
    m_tracking = false;
    select(nullptr);
}

// Its own class only: a subclass may draw from state of its own.
bool MenuItem::hasReportedDrawing() const {
    return typeid(*this) == typeid(MenuItem);
}

// Each class needs its own override: the inherited one compares with the base type and would be
// false for every object of this class.
bool MenuItemSprite::hasReportedDrawing() const {
    return typeid(*this) == typeid(MenuItemSprite);
}

bool MenuItemImage::hasReportedDrawing() const {
    return typeid(*this) == typeid(MenuItemImage);
}

bool MenuItemLabel::hasReportedDrawing() const {
    return typeid(*this) == typeid(MenuItemLabel);
}

bool Menu::hasReportedDrawing() const {
    return typeid(*this) == typeid(Menu);
}

}  // namespace engine
