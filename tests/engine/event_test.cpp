// The event dispatcher: who hears what, in which order, and what a handler
// may do while an event is being delivered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/director.h"
#include "engine/event.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine_fixture.h"

using namespace engine;

namespace {

// Checks event delivery by its trace: each test builds a small node tree, registers listeners
// whose handlers append to one shared log, sends input or custom events, and compares the log with
// the expected order. runScene() has to come first, because scene-graph listeners hear events only
// while their node is in the running scene. Drawing order decides who is asked first, so the order
// of addChild calls and the z values are part of each expectation. Tests with several phases clear
// the log between them.
class EventTest : public engine_test::EngineFixture {
  protected:
    EventDispatcher& dispatcher() { return director()->getEventDispatcher(); }

    // A custom listener on the node that writes its name into the log.
    EventListenerCustom* listen(Node* node, const std::string& eventName, const std::string& who) {
        // The name is captured by value: callers pass string literals, so the temporary string
        // behind the reference is gone long before the handler runs.
        auto* listener =
            EventListenerCustom::create(eventName, [this, who](EventCustom*) { log.push_back(who); });
        // Scene-graph priority ties the listener to the node. The node's drawing position gives
        // its turn, and the node being paused or outside the running scene silences it.
        dispatcher().addEventListenerWithSceneGraphPriority(listener, node);
        return listener;
    }

    // A one-by-one listener that claims every touch and logs its phases.
    EventListenerTouchOneByOne* claimAll(Node* node, const std::string& who) {
        auto* listener = EventListenerTouchOneByOne::create();
        // Swallowing takes effect once the handler below returns true: listeners further down then
        // don't get this touch.
        listener->setSwallowTouches(true);
        listener->onTouchBegan = [this, who](Touch*, Event*) {
            log.push_back(who + ".began");
            // Claiming the touch is also what makes its later phases, such as the end, come to
            // this listener.
            return true;
        };
        listener->onTouchEnded = [this, who](Touch*, Event*) { log.push_back(who + ".ended"); };
        dispatcher().addEventListenerWithSceneGraphPriority(listener, node);
        return listener;
    }

    // One log for all listeners, so it records the order between them and not just who was called.
    std::vector<std::string> log;
};

// The parent carries a keyboard and a touch listener and the child a custom one, so one pause is
// checked against all three kinds of event. A pause that spread to descendants would leave the log
// empty.
TEST_F(EventTest, ListenersArePausedWithTheirNodeOnly) {
    Scene* scene = runScene();
    Node* parent = Node::create();
    Node* child = Node::create();
    scene->addChild(parent);
    parent->addChild(child);
    auto* keys = EventListenerKeyboard::create();
    keys->onKeyReleased = [this](KeyCode, Event*) { log.push_back("parent.key"); };
    dispatcher().addEventListenerWithSceneGraphPriority(keys, parent);
    claimAll(parent, "parent");
    listen(child, "ping", "child");

    parent->pause();
    pressAndRelease(KeyCode::Back);
    tap({10.0f, 10.0f});
    dispatcher().dispatchCustomEvent("ping");
    EXPECT_EQ(log, (std::vector<std::string>{"child"})) << "pausing the parent leaves the child hearing";

    log.clear();
    // Resuming is enough to hear again; nothing is registered a second time. No "ping" is sent in
    // this phase, so the child is absent from the expected log.
    parent->resume();
    pressAndRelease(KeyCode::Back);
    tap({10.0f, 10.0f});
    EXPECT_EQ(log, (std::vector<std::string>{"parent.key", "parent.began", "parent.ended"}));
}

TEST_F(EventTest, CustomEventReachesOnlyListenersInTheRunningScene) {
    Scene* scene = runScene();
    Node* inScene = Node::create();
    scene->addChild(inScene);
    listen(inScene, "SONIVEXSETTINGS", "running");
    // Same node and same state as the listener before it, but another event name, so only the name
    // can keep it silent.
    listen(inScene, "OTHER", "other-name");

    // No parent owns this node, so the RefPtr keeps it alive while its listener is registered.
    RefPtr<Node> neverAdded = Node::create();
    listen(neverAdded, "SONIVEXSETTINGS", "never-added");

    Node* takenOut = Node::create();
    scene->addChild(takenOut);
    listen(takenOut, "SONIVEXSETTINGS", "taken-out");
    // Taken before removeChild, which drops the scene's reference; without it the node could be
    // destroyed and the later addChild would use a dead pointer.
    RefPtr<Node> keep(takenOut);
    scene->removeChild(takenOut, false);  // without cleanup its listener stays registered, but not running

    // A scene that is built but not run.
    RefPtr<Scene> waiting = Scene::create();
    Node* inWaitingScene = Node::create();
    waiting->addChild(inWaitingScene);
    listen(inWaitingScene, "SONIVEXSETTINGS", "waiting-scene");

    dispatcher().dispatchCustomEvent("SONIVEXSETTINGS");
    EXPECT_EQ(log, (std::vector<std::string>{"running"}));

    log.clear();
    // The listener is not registered again: entering the running scene makes the existing
    // registration active.
    scene->addChild(takenOut);
    dispatcher().dispatchCustomEvent("SONIVEXSETTINGS");
    EXPECT_EQ(log, (std::vector<std::string>{"taken-out", "running"})) << "added again, so drawn last: first";
}

// The inner dispatch runs to its end inside the outer handler, so "menu.heard" falls between the
// two click entries. A dispatcher that queued nested events would log it after "click.end".
TEST_F(EventTest, EventSentFromAHandlerIsDeliveredAtOnce) {
    Scene* scene = runScene();
    Node* button = Node::create();
    Node* menu = Node::create();
    scene->addChild(button);
    scene->addChild(menu);
    auto* sender = EventListenerCustom::create("click", [this](EventCustom*) {
        log.push_back("click.start");
        dispatcher().dispatchCustomEvent("SONIVEXSETTINGS");
        log.push_back("click.end");
    });
    dispatcher().addEventListenerWithSceneGraphPriority(sender, button);
    listen(menu, "SONIVEXSETTINGS", "menu.heard");

    dispatcher().dispatchCustomEvent("click");
    EXPECT_EQ(log, (std::vector<std::string>{"click.start", "menu.heard", "click.end"}));
}

TEST_F(EventTest, ListenersAddedOrRemovedDuringDispatch) {
    Scene* scene = runScene();
    Node* below = Node::create();
    Node* above = Node::create();
    scene->addChild(below);
    scene->addChild(above);  // drawn last, asked first
    EventListenerCustom* victim = listen(below, "go", "below");
    // Declared before it is assigned so that the handler can capture the variable by reference and
    // read the finished pointer when it runs. The captured locals stay valid because both
    // dispatches happen inside this test.
    EventListenerCustom* self = nullptr;
    self = EventListenerCustom::create("go", [&](EventCustom*) {
        log.push_back("above");
        // "above" is asked first, so the victim is still waiting for its turn in this same
        // dispatch when it is removed.
        dispatcher().removeEventListener(victim);
        // The handler removes the listener it is running in, so the dispatcher has to keep that
        // listener and its function usable until the call returns.
        dispatcher().removeEventListener(self);
        listen(above, "go", "added");
    });
    dispatcher().addEventListenerWithSceneGraphPriority(self, above);

    dispatcher().dispatchCustomEvent("go");
    EXPECT_EQ(log, (std::vector<std::string>{"above"})) << "a removed listener is skipped, a new one waits";
    log.clear();
    // Exactly one "added" is expected: the first dispatch removed both old listeners, and the
    // handler that adds a new one ran once.
    dispatcher().dispatchCustomEvent("go");
    EXPECT_EQ(log, (std::vector<std::string>{"added"}));
}

TEST_F(EventTest, NodeRemovedDuringItsOwnTouchIsSafe) {
    Scene* scene = runScene();
    Node* popup = Node::create();
    scene->addChild(popup);
    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&](Touch*, Event*) {
        popup->removeFromParent();  // the last reference: the node and its listener go now
        return true;
    };
    dispatcher().addEventListenerWithSceneGraphPriority(listener, popup);
    // The tap also sends the end of the touch, which arrives after the listener that claimed the
    // beginning has gone.
    tap({5.0f, 5.0f});
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    // Zero listeners shows that the node took its registration with it; none is left pointing at a
    // destroyed node.
    EXPECT_EQ(dispatcher().getListenerCount(), 0u);
}

TEST_F(EventTest, BackKeyReachesKeyboardListenersPressedThenReleased) {
    Scene* scene = runScene();
    auto* keys = EventListenerKeyboard::create();
    keys->onKeyPressed = [this](KeyCode code, Event*) {
        log.push_back(code == KeyCode::Back ? "back.pressed" : "other.pressed");
    };
    keys->onKeyReleased = [this](KeyCode code, Event*) {
        log.push_back(code == KeyCode::Back ? "back.released" : "other.released");
    };
    dispatcher().addEventListenerWithSceneGraphPriority(keys, scene);
    pressAndRelease(KeyCode::Back);
    // Sends a release alone, so "other.pressed" must not appear: a release needs no earlier press
    // to be delivered.
    key(KeyCode::Space, false);
    EXPECT_EQ(log, (std::vector<std::string>{"back.pressed", "back.released", "other.released"}));
}

TEST_F(EventTest, TouchesGoTopFirstAndASwallowedTouchStopsThere) {
    Scene* scene = runScene();
    Node* bottom = Node::create();
    Node* top = Node::create();
    // The z values and not the order of adding decide here: "top" is added first but drawn last. A
    // child with negative z is drawn before its parent, so the order of asking is top, scene,
    // bottom.
    scene->addChild(top, 5);
    scene->addChild(bottom, -1);
    auto* watcher = EventListenerTouchOneByOne::create();  // claims, but lets the touch through
    watcher->onTouchBegan = [this](Touch*, Event*) {
        log.push_back("watcher.began");
        return true;
    };
    watcher->onTouchEnded = [this](Touch*, Event*) { log.push_back("watcher.ended"); };
    dispatcher().addEventListenerWithSceneGraphPriority(watcher, top);
    EventListenerTouchOneByOne* swallower = claimAll(scene, "scene");
    EventListenerTouchOneByOne* underneath = claimAll(bottom, "bottom");
    auto* all = EventListenerTouchAllAtOnce::create();
    all->onTouchesBegan = [this](const std::vector<Touch*>&, Event*) { log.push_back("all.began"); };
    dispatcher().addEventListenerWithSceneGraphPriority(all, scene);

    tap({1.0f, 1.0f});
    // The scene's swallowing hides the touch from "bottom" and from the all-at-once listener, but
    // not from the watcher, which had claimed it earlier and so still gets its end.
    EXPECT_EQ(log,
              (std::vector<std::string>{"watcher.began", "scene.began", "watcher.ended", "scene.ended"}));

    log.clear();
    swallower->setSwallowTouches(false);
    tap({1.0f, 1.0f});
    // With the scene no longer swallowing, the touch reaches "bottom", which still swallows, so
    // "all.began" stays absent.
    EXPECT_EQ(log, (std::vector<std::string>{"watcher.began", "scene.began", "bottom.began", "watcher.ended",
                                             "scene.ended", "bottom.ended"}));

    log.clear();
    // Disabling the last swallower leaves two listeners that claim the touch without swallowing
    // it, and that is what lets the all-at-once listener hear it.
    underneath->setEnabled(false);
    touchBegan({1.0f, 1.0f});
    EXPECT_EQ(log, (std::vector<std::string>{"watcher.began", "scene.began", "all.began"}))
        << "all-at-once listeners hear what no one swallowed";
}

// A finger that was down when a fade started must not block that finger's
// later taps: its end is lost while input is off during the fade.
TEST_F(EventTest, TouchEndedDuringAFadeDoesNotBlockTheNextTap) {
    runScene();
    // Nothing listens in the first scene; this touch only makes the finger count as down when the
    // fade begins.
    touchBegan({50.0f, 50.0f});
    Scene* next = Scene::create();
    claimAll(next, "next");
    director()->replaceScene(next, 0.5f);
    // One frame gets the fade under way, so the end of the touch arrives while input is off.
    frames(1);
    touchEnded({50.0f, 50.0f});  // during the fade: dropped
    frames(60);
    // Both conditions must hold before the tap: during the fade it would be dropped as well, and
    // the log would be empty for the wrong reason.
    ASSERT_EQ(director()->getRunningScene(), next);
    ASSERT_FALSE(director()->isInTransition());

    tap({50.0f, 50.0f});
    EXPECT_EQ(log, (std::vector<std::string>{"next.began", "next.ended"}));
}

}  // namespace
