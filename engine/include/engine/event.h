// Events: touches, keys and named custom events, and who hears them.
//
// Listeners are bound to a node's place in the scene graph: they hear events
// only while their node is in the running scene and not paused, are asked in
// drawing order from the top (the node drawn last first), and go when the node
// is cleaned up or destroyed. A one-by-one touch listener claims a touch by
// answering true when it begins and then gets its moves and end; if it
// swallows, no listener after it sees that touch. All-at-once listeners come
// after. An event dispatched from inside a handler is delivered at once;
// adding or removing listeners while dispatching is safe. Not an input
// device layer: backends turn mice and keys into these.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/backend.h"
#include "engine/base.h"
#include "engine/geometry.h"

namespace engine {

class Node;

// Engine key codes (what backends map their keys to).
enum class KeyCode {
    None = 0,
    Back,   // Escape on the desktop, the Android back button
    Space,  // the desktop's tap key
    Enter,
    DeveloperView,  // F3 on the desktop: a developer's view of what the game is doing
    Other,
    // The keyboard focus's keys (see focus.h): arrows, a pad's d-pad and stick, Tab and Shift+Tab.
    Up,
    Down,
    Left,
    Right,
    Tab,
    BackTab,
};

// Dispatched as a custom event when the window loses the keyboard focus (the
// player switched to another program); a level in play pauses on it.
inline constexpr const char* kFocusLostEvent = "FOCUSLOST";

class Touch {
  public:
    Touch(int id, Vec2 location) : m_id(id), m_location(location), m_previous(location), m_start(location) {}
    int getId() const { return m_id; }
    // Design points.
    Vec2 getLocation() const { return m_location; }
    Vec2 getPreviousLocation() const { return m_previous; }
    Vec2 getStartLocation() const { return m_start; }
    void moveTo(Vec2 location) {
        m_previous = m_location;
        m_location = location;
    }

  private:
    int m_id;
    Vec2 m_location;
    Vec2 m_previous;
    Vec2 m_start;
};

class Event {
  public:
    void stopPropagation() { m_stopped = true; }
    bool isStopped() const { return m_stopped; }

  private:
    bool m_stopped = false;
};

class EventCustom : public Event {
  public:
    explicit EventCustom(std::string name) : m_name(std::move(name)) {}
    const std::string& getEventName() const { return m_name; }

  private:
    std::string m_name;
};

class EventListener : public Ref {
  public:
    enum class Type { TouchOneByOne, TouchAllAtOnce, Keyboard, Custom };

    Type getType() const { return m_type; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }
    Node* getNode() const { return m_node; }
    bool isRegistered() const { return m_node != nullptr; }

  protected:
    explicit EventListener(Type type) : m_type(type) {}

  private:
    friend class EventDispatcher;
    Type m_type;
    bool m_enabled = true;
    Node* m_node = nullptr;  // not owned; set while registered
};

class EventListenerTouchOneByOne : public EventListener {
  public:
    static EventListenerTouchOneByOne* create();
    void setSwallowTouches(bool swallow) { m_swallow = swallow; }
    bool isSwallowTouches() const { return m_swallow; }

    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

  private:
    friend class EventDispatcher;
    EventListenerTouchOneByOne() : EventListener(Type::TouchOneByOne) {}
    bool m_swallow = false;
    std::vector<int> m_claimedTouches;
};

class EventListenerTouchAllAtOnce : public EventListener {
  public:
    static EventListenerTouchAllAtOnce* create();
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesBegan;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesMoved;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesEnded;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesCancelled;

  private:
    EventListenerTouchAllAtOnce() : EventListener(Type::TouchAllAtOnce) {}
};

class EventListenerKeyboard : public EventListener {
  public:
    static EventListenerKeyboard* create();
    std::function<void(KeyCode, Event*)> onKeyPressed;
    std::function<void(KeyCode, Event*)> onKeyReleased;

  private:
    EventListenerKeyboard() : EventListener(Type::Keyboard) {}
};

class EventListenerCustom : public EventListener {
  public:
    static EventListenerCustom* create(const std::string& eventName,
                                       std::function<void(EventCustom*)> callback);
    const std::string& getEventName() const { return m_eventName; }

  private:
    friend class EventDispatcher;
    EventListenerCustom(std::string name, std::function<void(EventCustom*)> callback)
        : EventListener(Type::Custom), m_eventName(std::move(name)), m_callback(std::move(callback)) {}
    std::string m_eventName;
    std::function<void(EventCustom*)> m_callback;
};

class EventDispatcher {
  public:
    EventDispatcher();
    ~EventDispatcher();

    // Binds the listener to the node's place in the scene graph (retains it).
    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    void removeEventListener(EventListener* listener);
    void removeEventListenersForTarget(Node* node);
    void removeAllEventListeners();
    std::size_t getListenerCount() const { return m_listeners.size(); }

    // Off while a scene transition runs, so a tap cannot act twice.
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }

    // A touch in design points; ids pair began with its moves and end.
    void dispatchTouch(int touchId, TouchPhase phase, Vec2 location);
    // False when no listener heard it (dispatch off) or one stopped it;
    // true when the key is still free for the keyboard focus.
    bool dispatchKey(KeyCode key, bool pressed);
    void dispatchCustomEvent(const std::string& eventName);

  private:
    std::vector<EventListener*> listenersInOrder(EventListener::Type type);
    Touch* findTouch(int touchId);
    void forgetTouch(int touchId);

    std::vector<RefPtr<EventListener>> m_listeners;  // in adding order
    std::vector<Touch> m_touches;                    // touches that have begun and not ended
    bool m_enabled = true;
    // Scratch for listenersInOrder: the listeners' nodes with their drawing rank.
    std::vector<std::pair<const Node*, int>> m_ranks;
};

}  // namespace engine
