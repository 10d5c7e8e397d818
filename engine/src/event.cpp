/*
 * Keeps listeners tied to scene nodes and delivers touches, keys and named events to them. A
 * dispatch takes a retained list of the active listeners of one type, topmost node first, checks
 * each again just before calling it, and releases the list afterwards. Touches go to the one by
 * one listeners first, which claim a finger when it goes down and then hear the rest of its life.
 * The all at once listeners follow unless the touch was swallowed. A listener's m_node is cleared
 * whenever it leaves m_listeners, which is how a running dispatch notices the removal.
 */
#include "engine/event.h"

#include <algorithm>

#include "engine/director.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/trace.h"

namespace engine {

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    return autoreleased(new EventListenerTouchOneByOne());
}

EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::create() {
    return autoreleased(new EventListenerTouchAllAtOnce());
}

EventListenerKeyboard* EventListenerKeyboard::create() {
    return autoreleased(new EventListenerKeyboard());
}

EventListenerCustom* EventListenerCustom::create(const std::string& eventName,
                                                 std::function<void(EventCustom*)> callback) {
    return autoreleased(new EventListenerCustom(eventName, std::move(callback)));
}

EventDispatcher::EventDispatcher() = default;

EventDispatcher::~EventDispatcher() {
    removeAllEventListeners();
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    ENGINE_ASSERT(listener && node, "a listener needs a node");
    ENGINE_ASSERT(!listener || !listener->isRegistered(), "a listener can be registered once");
    // Repeats the asserted conditions, so that where the asserts let execution go on, a bad call
    // leaves the list unchanged.
    if (!listener || !node || listener->isRegistered()) return;
    listener->m_node = node;
    m_listeners.emplace_back(listener);
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    auto it = std::find_if(m_listeners.begin(), m_listeners.end(),
                           [&](const RefPtr<EventListener>& l) { return l.get() == listener; });
    // An unknown or null listener is simply ignored. For a known one, m_node is cleared before the
    // erase, because the erase may drop the last reference.
    if (it == m_listeners.end()) return;
    (*it)->m_node = nullptr;
    m_listeners.erase(it);
}

void EventDispatcher::removeEventListenersForTarget(Node* node) {
    // Fast path: most nodes have no listener.
    if (std::none_of(m_listeners.begin(), m_listeners.end(),
                     [&](const RefPtr<EventListener>& l) { return l->m_node == node; })) {
        return;
    }
    std::erase_if(m_listeners, [&](const RefPtr<EventListener>& l) {
        if (l->m_node != node) return false;
        // The predicate also detaches the listener, since a running dispatch may keep it alive
        // after the erase.
        l->m_node = nullptr;
        return true;
    });
}

void EventDispatcher::removeAllEventListeners() {
    for (RefPtr<EventListener>& listener : m_listeners) listener->m_node = nullptr;
    m_listeners.clear();
    // Forgets the fingers that are down as well, so their later moves and ends are dropped until
    // they begin again.
    m_touches.clear();
}

namespace {
using NodeRank = std::pair<const Node*, int>;

// The rank of the node in a list sorted by node, or -1 when it is not listed.
int rankOf(const std::vector<NodeRank>& ranks, const Node* node) {
    // The comparison looks at the node alone, so the 0 in the key plays no part.
    auto it = std::lower_bound(ranks.begin(), ranks.end(), NodeRank{node, 0},
                               [](const NodeRank& a, const NodeRank& b) { return a.first < b.first; });
    return it != ranks.end() && it->first == node ? it->second : -1;
}

// Numbers every node in drawing order and writes the number of the listed ones.
void numberInDrawingOrder(Node* node, std::vector<NodeRank>& ranks, int& next) {
    // Must come before the loops: the first one stops at the first child whose order is not
    // negative, and so relies on sorted children.
    node->sortAllChildren();
    const auto& children = node->getChildren();
    std::size_t i = 0;
    for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i) {
        numberInDrawingOrder(children[i], ranks, next);
    }
    // The node comes after its negative children and before the others. With leaf children of
    // order -1, 0 and 2 and next at 0, the child at -1 gets 0, the node 1, and the other two 2 and
    // 3.
    const int rank = next++;
    auto it = std::lower_bound(ranks.begin(), ranks.end(), NodeRank{node, 0},
                               [](const NodeRank& a, const NodeRank& b) { return a.first < b.first; });
    // An unlisted node still uses up a number; only the listed ones are written down.
    if (it != ranks.end() && it->first == node) it->second = rank;
    for (; i < children.size(); ++i) numberInDrawingOrder(children[i], ranks, next);
}

// Registration is tested first because the last test goes through the listener's node. Dispatch
// loops ask this again for each listener, as an earlier handler may have removed or disabled it.
bool hears(const EventListener* listener) {
    return listener->isRegistered() && listener->isEnabled() && listener->getNode()->isActive();
}
}  // namespace

// Active listeners of one type, the node drawn last first. The list holds
// references, so a handler may remove any listener while it runs.
std::vector<EventListener*> EventDispatcher::listenersInOrder(EventListener::Type type) {
    std::vector<EventListener*> result;
    for (const RefPtr<EventListener>& listener : m_listeners) {
        if (listener->getType() == type && hears(listener.get())) result.push_back(listener.get());
    }
    if (result.empty()) return result;
    // One walk of the scene ranks the listeners' nodes; the ranks live in a
    // kept list, so a tap allocates nothing for them.
    m_ranks.clear();
    // Nodes start at -1 and keep it unless the walk below meets them. Listeners outside the
    // running scene are then dropped, and without a running scene that means every one.
    for (EventListener* l : result) m_ranks.emplace_back(l->getNode(), -1);
    std::sort(m_ranks.begin(), m_ranks.end());
    // Several listeners may share a node. Their pairs are still equal here, all with rank -1, so
    // one entry per node is left for the binary search.
    m_ranks.erase(std::unique(m_ranks.begin(), m_ranks.end()), m_ranks.end());
    int next = 0;
    if (Scene* scene = Director::getInstance()->getRunningScene()) numberInDrawingOrder(scene, m_ranks, next);
    std::erase_if(result, [&](EventListener* l) { return rankOf(m_ranks, l->getNode()) < 0; });
    // Insertion sort: stable (listeners of one node keep their adding order) and in place.
    for (std::size_t i = 1; i < result.size(); ++i) {
        EventListener* moving = result[i];
        const int rank = rankOf(m_ranks, moving->getNode());
        std::size_t j = i;
        // The strict comparison keeps equals in place: ranks 2, 5a, 5b become 5a, 2, 5b and then
        // 5a, 5b, 2.
        for (; j > 0 && rankOf(m_ranks, result[j - 1]->getNode()) < rank; --j) result[j] = result[j - 1];
        result[j] = moving;
    }
    // The caller must release each entry once its loop is done.
    for (EventListener* l : result) l->retain();
    return result;
}

// The pointer goes into m_touches and is good only until that list changes.
Touch* EventDispatcher::findTouch(int touchId) {
    for (Touch& touch : m_touches) {
        if (touch.getId() == touchId) return &touch;
    }
    return nullptr;
}

// Drops a finger that is up, and every claim on it.
void EventDispatcher::forgetTouch(int touchId) {
    std::erase_if(m_touches, [&](const Touch& t) { return t.getId() == touchId; });
    for (RefPtr<EventListener>& l : m_listeners) {
        // Only this type has claims, so the check must guard the cast.
        if (l->getType() == EventListener::Type::TouchOneByOne) {
            std::erase(static_cast<EventListenerTouchOneByOne*>(l.get())->m_claimedTouches, touchId);
        }
    }
}

void EventDispatcher::dispatchTouch(int touchId, TouchPhase phase, Vec2 location) {
    const bool ending = phase == TouchPhase::Ended || phase == TouchPhase::Cancelled;
    if (!m_enabled) {
        // Nothing hears it, but a finger lifted during a fade is up all the
        // same: kept, it would turn that finger's next touch into a duplicate.
        if (ending) forgetTouch(touchId);
        return;
    }
    if (phase == TouchPhase::Began) {
        if (findTouch(touchId)) return;  // a second began for a finger already down
        m_touches.emplace_back(touchId, location);
    }
    Touch* found = findTouch(touchId);
    if (!found) return;  // a move or end of a touch that never began here
    // Handlers get a copy, because one of them may change m_touches, for instance by removing all
    // listeners, and leave the found pointer dangling.
    Touch touch = *found;
    if (phase != TouchPhase::Began) touch.moveTo(location);
    *found = touch;
    // The finger leaves the list before the handlers run, but the claims stay for now, since they
    // decide who hears the end.
    if (ending) std::erase_if(m_touches, [&](const Touch& t) { return t.getId() == touchId; });

    bool swallowed = false;
    Event event;
    std::vector<EventListener*> oneByOne = listenersInOrder(EventListener::Type::TouchOneByOne);
    for (EventListener* base : oneByOne) {
        auto* listener = static_cast<EventListenerTouchOneByOne*>(base);
        if (swallowed || !hears(listener)) continue;
        auto& claims = listener->m_claimedTouches;
        const bool claimed = std::find(claims.begin(), claims.end(), touchId) != claims.end();
        if (phase == TouchPhase::Began) {
            if (listener->onTouchBegan && listener->onTouchBegan(&touch, &event)) {
                // The handler may have removed its own listener. A claim added then would be out
                // of reach of forgetTouch, which walks only the registered ones.
                if (listener->isRegistered()) claims.push_back(touchId);
                // A listener swallows the touch only if it took it; returning false lets the ones
                // below have their turn.
                swallowed = listener->isSwallowTouches();
            }
        } else if (claimed) {
            // Dropped before the handler runs, which may remove the listener and so put the claim
            // beyond forgetTouch.
            if (ending) std::erase(claims, touchId);
            const auto& handler = phase == TouchPhase::Moved   ? listener->onTouchMoved
                                  : phase == TouchPhase::Ended ? listener->onTouchEnded
                                                               : listener->onTouchCancelled;
            if (handler) handler(&touch, &event);
            swallowed = listener->isSwallowTouches();
        }
    }
    // This may destroy listeners that handlers removed, so the pointers must not be used after it.
    for (EventListener* l : oneByOne) l->release();
    // A claim by a listener that is gone or no longer hears must not linger.
    if (ending) forgetTouch(touchId);
    if (swallowed) return;

    // These handlers take a list, but each call carries just the one finger that changed.
    std::vector<Touch*> touches{&touch};
    // Gathered only now, so listeners added or removed by the handlers above are taken into
    // account.
    std::vector<EventListener*> allAtOnce = listenersInOrder(EventListener::Type::TouchAllAtOnce);
    for (EventListener* base : allAtOnce) {
        auto* listener = static_cast<EventListenerTouchAllAtOnce*>(base);
        // The event is the one the first loop passed on, so stopping it there silences this loop,
        // although the first loop does not look at the stop itself.
        if (!hears(listener) || event.isStopped()) continue;
        const auto& handler = phase == TouchPhase::Began   ? listener->onTouchesBegan
                              : phase == TouchPhase::Moved ? listener->onTouchesMoved
                              : phase == TouchPhase::Ended ? listener->onTouchesEnded
                                                           : listener->onTouchesCancelled;
        if (handler) handler(touches, &event);
    }
    for (EventListener* l : allAtOnce) l->release();
}

bool EventDispatcher::dispatchKey(KeyCode key, bool pressed) {
    if (!m_enabled) return false;
    Event event;
    std::vector<EventListener*> listeners = listenersInOrder(EventListener::Type::Keyboard);
    for (EventListener* base : listeners) {
        auto* listener = static_cast<EventListenerKeyboard*>(base);
        if (!hears(listener) || event.isStopped()) continue;
        const auto& handler = pressed ? listener->onKeyPressed : listener->onKeyReleased;
        if (handler) handler(key, &event);
    }
    for (EventListener* l : listeners) l->release();
    // True means that no handler stopped the key, even if nobody listened. False means stopped, or
    // that the dispatcher is disabled.
    return !event.isStopped();
}

// Does not look at m_enabled, so named events still go out while touches and keys are held back.
void EventDispatcher::dispatchCustomEvent(const std::string& eventName) {
    trace("event", {{"name", eventName}});
    EventCustom event(eventName);
    std::vector<EventListener*> listeners = listenersInOrder(EventListener::Type::Custom);
    for (EventListener* base : listeners) {
        auto* listener = static_cast<EventListenerCustom*>(base);
        if (!hears(listener) || listener->m_eventName != eventName || event.isStopped()) continue;
        if (listener->m_callback) listener->m_callback(&event);
    }
    for (EventListener* l : listeners) l->release();
}

}  // namespace engine
