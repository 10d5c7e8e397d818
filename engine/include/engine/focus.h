// The keyboard focus: one highlighted button that arrows, Tab and a pad move
// and Enter, Space or a pad's A press, on every screen.
//
// The ring asks the running scene for its focus groups (every Menu is one; a
// widget that hit-tests its own buttons can be another) and moves a focus
// over the buttons they offer: visible, enabled buttons that do something.
// Arrows go to the nearest button in that direction, Tab and Shift+Tab
// through the buttons in order (round). A group may be modal (a question
// over the screen): then only it and what is drawn above it take the focus.
// The focus shows from the first key pressed (that key only shows it, unless
// it is the back key or a key the screen itself used) until the next touch or
// click, and it follows the screen: a button that goes hidden hands
// the focus to its nearest neighbour, a group that comes with a default
// button (a new pop-up) takes it, and a new screen starts on its default.
// The director draws the highlight over the frame. Keys go to the keyboard
// listeners first; a key a listener stopped never reaches the ring. Not the
// back key: that stays the screens' own.
#pragma once

#include <vector>

#include "engine/base.h"
#include "engine/geometry.h"

namespace engine {

class DrawContext;
class MenuItem;
class Node;
enum class KeyCode;

enum class FocusMove { Up, Down, Left, Right, Next, Previous };

// Something on screen that offers buttons to the keyboard focus.
class FocusGroup {
  public:
    virtual ~FocusGroup() = default;
    // The node the group is; its place in the scene orders the groups.
    virtual Node* getFocusNode() = 0;
    // Appends the buttons the focus may rest on now, in Tab order.
    virtual void collectFocusItems(std::vector<MenuItem*>& items) = 0;
    // The button a new focus starts on; null for the first one offered.
    virtual MenuItem* getDefaultFocusItem() { return nullptr; }
    // True when nothing drawn below the group may take the focus.
    virtual bool isFocusModal() const { return false; }
    // The focus came to one of the group's buttons (a paged grid turns to its page).
    virtual void focusArrived(MenuItem*) {}
};

class FocusRing {
  public:
    FocusRing();
    ~FocusRing();

    // Groups tell the ring they exist (a Menu from its birth to its end); only
    // those in the running scene, active and shown, offer their buttons.
    void addGroup(FocusGroup* group);
    void removeGroup(FocusGroup* group);

    // A key no listener stopped. True when the ring used it.
    bool handleKey(KeyCode key, bool pressed);
    // A finger or the mouse came down: the highlight goes until the next key.
    void touchBegan();
    // Brings the focus up to date with the screen (the director calls it every frame).
    void refresh();
    // Appends the highlight around the focused button.
    void draw(DrawContext& context);
    void reset();

    bool isShown() const { return m_shown; }
    MenuItem* getFocusedItem() const { return m_focused.get(); }
    // Puts the focus on a button now offered (tests; a screen that wants a start).
    bool focus(MenuItem* item);

  private:
    struct Offer {
        FocusGroup* group;
        MenuItem* item;
    };
    void gatherOffers();
    const Offer* findOffer(const MenuItem* item) const;
    void chooseFocus();
    void moveFocus(FocusMove move);
    void setFocus(const Offer* offer);
    bool isOffering(const FocusGroup* group) const;
    bool wasOffering(const FocusGroup* group) const;
    const Offer* defaultOffer(FocusGroup* group) const;

    std::vector<FocusGroup*> m_groups;          // registered; each removes itself when it goes
    std::vector<Offer> m_offers;                // this refresh's, in Tab order
    std::vector<FocusGroup*> m_offeringGroups;  // this refresh's, bottom first
    std::vector<FocusGroup*> m_previousGroups;  // the last refresh's; registered or forgotten
    RefPtr<MenuItem> m_focused;
    FocusGroup* m_focusedGroup = nullptr;  // registered, or cleared when it goes
    Vec2 m_lastCentre;
    RefPtr<MenuItem> m_pressed;  // held down by Enter, Space or A
    bool m_shown = false;
};

}  // namespace engine
