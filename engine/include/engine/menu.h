// Menus: buttons that take taps.
//
// A Menu is a full-screen group whose children are menu items; it sits at
// (0, 0), so its items' positions are screen positions. It hears touches
// through one one-by-one listener bound to its place in the scene graph and
// swallows every touch it claims. It claims a touch that begins on a visible,
// enabled item (hit test: the item's content rectangle in the item's own
// coordinates; items asked top first, the one drawn last first) and
// highlights it; while the finger moves, the item under it is the highlighted
// one; when the finger is lifted the item under it, if any, is activated. A
// touch that begins on no item is not claimed and goes on to the listeners
// below. A modal menu (a question over the screen) claims every touch, on an
// item or not, so nothing beneath it takes one. Every menu is a focus group
// (focus.h): its visible, enabled items that do something take the keyboard
// focus while the menu is enabled and shown. Not a layout tool: the game
// places items itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/base.h"
#include "engine/focus.h"
#include "engine/geometry.h"
#include "engine/scene.h"

namespace engine {

class Label;
class Touch;

class MenuItem : public Node {
  public:
    // Receives the activated item.
    using Callback = std::function<void(Ref*)>;

    static MenuItem* create(Callback callback = {});
    const char* getClassName() const override { return "MenuItem"; }

    // Runs the callback with this item; nothing when disabled or without a callback.
    virtual void activate();
    // Highlight on and off (the finger is on the item).
    virtual void selected();
    virtual void unselected();
    bool isSelected() const { return m_selected; }
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    void setCallback(Callback callback) { m_callback = std::move(callback); }
    bool hasCallback() const { return static_cast<bool>(m_callback); }
    // Whether a point in world coordinates lies on the item's content rectangle.
    bool containsWorldPoint(Vec2 worldPoint) const;

  protected:
    bool hasReportedDrawing() const override;
    explicit MenuItem(Callback callback);

  private:
    Callback m_callback;
    bool m_enabled = true;
    bool m_selected = false;
};

// An item shown by pictures (any nodes): normal, highlighted and, optionally,
// disabled. Its content size is the normal picture's; a missing highlighted or
// disabled picture shows the normal one.
class MenuItemSprite : public MenuItem {
  public:
    static MenuItemSprite* create(Node* normal, Node* selected, Callback callback = {});
    static MenuItemSprite* create(Node* normal, Node* selected, Node* disabled, Callback callback = {});
    const char* getClassName() const override { return "MenuItemSprite"; }

    void setNormalImage(Node* image);
    void setSelectedImage(Node* image);
    void setDisabledImage(Node* image);
    Node* getNormalImage() const { return m_normalImage; }
    Node* getSelectedImage() const { return m_selectedImage; }
    Node* getDisabledImage() const { return m_disabledImage; }

    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

  protected:
    bool hasReportedDrawing() const override;
    explicit MenuItemSprite(Callback callback);

  private:
    void replaceImage(Node*& slot, Node* image);
    void showCurrentImage();

    // Children of the item; these links go when the item removes them.
    Node* m_normalImage = nullptr;
    Node* m_selectedImage = nullptr;
    Node* m_disabledImage = nullptr;
};

// A picture item made from file names ("" for no highlighted or disabled picture).
class MenuItemImage : public MenuItemSprite {
  public:
    // The size of an item whose normal picture is missing or cannot be decoded.
    static constexpr Size kMissingPictureSize{96.0f, 96.0f};

    static MenuItemImage* create(const std::string& normalFile, const std::string& selectedFile,
                                 Callback callback = {});
    static MenuItemImage* create(const std::string& normalFile, const std::string& selectedFile,
                                 const std::string& disabledFile, Callback callback = {});
    const char* getClassName() const override { return "MenuItemImage"; }

  protected:
    bool hasReportedDrawing() const override;
    explicit MenuItemImage(Callback callback) : MenuItemSprite(std::move(callback)) {}
};

// An item around a label; its content size follows the label's text. Going
// disabled turns the label to the disabled colour (grey by default), going
// enabled again back to its own colour. A colour set with setColor shows at
// once, whatever the state, and stays until the state next changes: the HUD
// disables its labels first and then colours them red, and they show red.
class MenuItemLabel : public MenuItem {
  public:
    static MenuItemLabel* create(Label* label, Callback callback = {});
    const char* getClassName() const override { return "MenuItemLabel"; }

    Label* getLabel() const { return m_label; }
    void setString(const std::string& text);
    const std::string& getString() const;
    void setDisabledColor(Color3B color);
    Color3B getDisabledColor() const { return m_disabledColor; }
    // The label's colour (the item itself stays white).
    void setColor(Color3B color) override;

    void setEnabled(bool enabled) override;
    void visit(DrawContext& context, const AffineTransform& parentTransform, std::uint8_t parentOpacity,
               Color3B parentColor) override;

  protected:
    bool hasReportedDrawing() const override;
    MenuItemLabel(Label* label, Callback callback);

  private:
    void fitToLabel();

    Label* m_label = nullptr;  // a child of the item
    Color3B m_colorWhenEnabled = Color3B::kWhite;
    Color3B m_disabledColor = Color3B::kGray;
};

class Menu : public Layer, public FocusGroup {
  public:
    static Menu* create() { return createWithArray({}); }
    // The items become children in the given order (null entries are skipped).
    static Menu* createWithArray(const std::vector<MenuItem*>& items);
    template <typename... More>
    static Menu* create(MenuItem* first, More*... more) {
        return createWithArray({first, more...});
    }
    ~Menu() override;
    const char* getClassName() const override { return "Menu"; }

    void addItem(MenuItem* item) { addChild(item); }
    // A disabled menu claims no touch; its items keep their own states.
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }
    // The item a touch would hit now (top first), or null.
    MenuItem* getItemForTouch(Vec2 worldPoint);
    // The highlighted item of the touch being tracked, or null.
    MenuItem* getSelectedItem() const { return m_selectedItem.get(); }

    // Off: the keyboard focus passes the menu by (buttons kept for fingers, such as a HUD's).
    void setFocusable(bool focusable) { m_focusable = focusable; }
    bool isFocusable() const { return m_focusable; }
    // The item the keyboard focus starts on when the menu comes (one of its own).
    void setDefaultFocusItem(MenuItem* item) { m_defaultFocusItem = item; }
    // On: claims every touch and keeps the keyboard focus from what lies beneath.
    void setModal(bool modal) { m_modal = modal; }
    bool isModal() const { return m_modal; }

    Node* getFocusNode() override { return this; }
    void collectFocusItems(std::vector<MenuItem*>& items) override;
    MenuItem* getDefaultFocusItem() override;
    bool isFocusModal() const override { return m_modal; }

    void onExit() override;

  protected:
    bool hasReportedDrawing() const override;
    Menu();

  private:
    bool onTouchBegan(Touch* touch);
    void onTouchMoved(Touch* touch);
    void onTouchEnded(Touch* touch);
    void onTouchCancelled();
    void select(MenuItem* item);
    bool isShownOnScreen() const;

    RefPtr<MenuItem> m_selectedItem;
    RefPtr<MenuItem> m_defaultFocusItem;
    bool m_enabled = true;
    bool m_focusable = true;
    bool m_modal = false;
    bool m_tracking = false;
    int m_trackedTouch = 0;
};

}  // namespace engine
