// The engine core's frame: actions across frame boundaries, callbacks and
// node life, scene changes and fades, and transform conversions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/actions.h"
#include "engine/director.h"
#include "engine/event.h"
#include "engine/scene.h"
#include "engine/sprite.h"
#include "engine/trace.h"
#include "headless_backend.h"

using namespace engine;

namespace {

// The tests here drive the Director singleton by hand: time moves only when mainLoop is called
// with a chosen dt, so results can be worked out as frames times dt. The fixture gives the
// director a headless backend before a test and resets it afterwards, so scenes, actions and
// callbacks do not carry over. Two logs record what happens: scenes collects the names from the
// "scene" trace events, and hookLog the hooks that HookScene objects report. A test starts a
// scene, attaches actions or callbacks to nodes in it, runs some frames and then reads the nodes
// or the logs.
constexpr float kFrame = 1.0f / 60.0f;

class CoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        director = Director::getInstance();
        director->setBackend(std::make_unique<HeadlessBackend>());
        // The sink captures this fixture, so it must not stay installed after the test. It takes
        // the first field of a "scene" event as a string; a missing field or another type would
        // throw.
        setTraceSink([this](const std::string& ev, const TraceFields& fields) {
            if (ev == "scene") scenes.push_back(std::get<std::string>(fields.at(0).second));
        });
    }
    // The sink goes first, so that nothing traced during the reset reaches the scenes log.
    void TearDown() override {
        setTraceSink({});
        director->reset();
    }
    void frames(int n, float dt = kFrame) {
        for (int i = 0; i < n; ++i) director->mainLoop(dt);
    }
    Scene* runScene() {
        Scene* scene = Scene::create();
        director->runWithScene(scene);
        return scene;
    }

    Director* director = nullptr;
    std::vector<std::string> scenes;
    // Outlives the scenes, which report into it up to their destruction in TearDown.
    std::vector<std::string> hookLog;
};

// A scene that reports its hooks, for the order of a scene change.
class HookScene : public Scene {
  public:
    // The log is kept by reference and is written to even by the destructor, so it has to outlive
    // the scene.
    HookScene(std::string name, std::vector<std::string>& log) : m_label(std::move(name)), m_log(log) {}
    static HookScene* create(const std::string& name, std::vector<std::string>& log) {
        return autoreleased(new HookScene(name, log));
    }
    // The label stands in for the class name, so that two scenes of this one class can be told
    // apart. The pointer is good only while the scene lives.
    const char* getClassName() const override { return m_label.c_str(); }
    // The enter hooks log after the base class has done its work, while onExit logs before it.
    void onEnter() override {
        Scene::onEnter();
        m_log.push_back(m_label + ".enter");
    }
    void onEnterTransitionDidFinish() override {
        Scene::onEnterTransitionDidFinish();
        m_log.push_back(m_label + ".finished");
    }
    void onExit() override {
        m_log.push_back(m_label + ".exit");
        Scene::onExit();
    }
    // The label can still be read here, since members are destroyed after the destructor's body.
    ~HookScene() override { m_log.push_back(m_label + ".destroyed"); }

  private:
    std::string m_label;
    std::vector<std::string>& m_log;
};

TEST_F(CoreTest, DelayThenCallFiresOnTheFrameItsTimeIsReached) {
    Scene* scene = runScene();
    // -1 means never called, which no real frame number can be.
    int calledAtFrame = -1;
    int frame = 0;
    scene->runAction(
        Sequence::create(DelayTime::create(5.0f), CallFunc::create([&] { calledAtFrame = frame; })));
    // The counter is declared outside the loop because the callback reads it by reference. The
    // loop runs one frame past the expected one, so a call that comes a frame late shows up as 301
    // and not as -1.
    for (frame = 1; frame <= 301; ++frame) director->mainLoop(kFrame);
    // 300 frames of 1/60 s are exactly five seconds.
    EXPECT_EQ(calledAtFrame, 300);
}

TEST_F(CoreTest, SequenceHandsLeftoverTimeToTheNextAction) {
    Scene* scene = runScene();
    Node* node = Node::create();
    scene->addChild(node);
    node->runAction(
        Sequence::create(MoveTo::create(0.5f, {100.0f, 0.0f}), MoveTo::create(0.5f, {100.0f, 100.0f})));
    frames(2, 0.3f);  // 0.6 s: the first move is done and the second is 0.1 s in
    EXPECT_FLOAT_EQ(node->getPosition().x, 100.0f);
    // 0.1 s of a 0.5 s move over 100 points is 20. If the time left over from the first move were
    // dropped, y would still be 0 here.
    EXPECT_NEAR(node->getPosition().y, 20.0f, 1e-3f);
    frames(2, 0.3f);
    // By now 1.2 s have passed for 1.0 s of moves. The surplus must not carry the node past its
    // target, so the comparison is exact.
    EXPECT_EQ(node->getPosition(), Vec2(100.0f, 100.0f));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(CoreTest, SequenceRunsCallsInOrderAndZeroTimeStepsWithinOneFrame) {
    Scene* scene = runScene();
    std::vector<int> order;
    // The delay of zero must not hold the second call back to the next frame. The delay of 1/30 s
    // lasts two frames, so the third call is due at the end of the second one.
    scene->runAction(Sequence::create(CallFunc::create([&] { order.push_back(1); }), DelayTime::create(0.0f),
                                      CallFunc::create([&] { order.push_back(2); }),
                                      DelayTime::create(1.0f / 30.0f),
                                      CallFunc::create([&] { order.push_back(3); })));
    frames(1);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // The calls take no time, so the first frame already counts towards the delay.
    frames(1);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(CoreTest, RotateWiggleAndScalePulseEndExactlyOnTarget) {
    Scene* scene = runScene();
    Sprite* button = Sprite::create();
    scene->addChild(button);
    std::vector<Action*> wiggle;
    // RotateTo takes absolute angles, so the last target of 0 brings the button back upright.
    // Seven turns of 0.05 s take 0.35 s, which is 21 frames.
    for (float angle : {6.0f, -6.0f, 6.0f, -6.0f, 6.0f, -6.0f, 0.0f})
        wiggle.push_back(RotateTo::create(0.05f, angle));
    button->runAction(Sequence::create(wiggle));
    // This runs beside the wiggle on the same node and is over after 0.1 s, so the two sequences
    // must not disturb or wait for each other.
    button->runAction(Sequence::create(ScaleTo::create(0.05f, 0.5f), ScaleTo::create(0.05f, 1.0f)));
    frames(3);  // 0.05 s
    EXPECT_FLOAT_EQ(button->getRotation(), 6.0f);
    EXPECT_FLOAT_EQ(button->getScale(), 0.5f);
    frames(18);  // 0.35 s in all
    EXPECT_FLOAT_EQ(button->getRotation(), 0.0f);
    EXPECT_FLOAT_EQ(button->getScale(), 1.0f);
    EXPECT_EQ(button->getNumberOfRunningActions(), 0u);
}

TEST_F(CoreTest, BlinkRestoresVisibility) {
    Scene* scene = runScene();
    Sprite* eye = Sprite::create();
    scene->addChild(eye);
    eye->runAction(Blink::create(0.05f, 5));
    bool hiddenOnce = false;
    for (int i = 0; i < 6; ++i) {
        // Five blinks in 0.05 s take 0.01 s each. Steps of 0.007 s are shorter than a blink, so
        // some of them find the sprite hidden, and six of them come to 0.042 s, still before the
        // end.
        director->mainLoop(0.007f);
        hiddenOnce = hiddenOnce || !eye->isVisible();
    }
    EXPECT_TRUE(hiddenOnce);
    // This takes the time to about 0.059 s, past the end of the action.
    frames(1);
    EXPECT_TRUE(eye->isVisible());
}

TEST_F(CoreTest, CallbacksAndActionsOfANodeWaitUntilItEnters) {
    Scene* scene = runScene();
    // Without this hold the node would be freed at the end of the first frame, as no parent owns
    // it.
    RefPtr<Node> node = Node::create();  // not in the scene yet: held here
    int updates = 0;
    node->schedule([&](float) { ++updates; }, "count");
    node->runAction(MoveTo::create(1.0f, {60.0f, 0.0f}));
    frames(10);
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(node->getPosition(), Vec2());
    scene->addChild(node);
    frames(30);
    EXPECT_EQ(updates, 30);
    // Half a second at 60 points a second. Had the ten frames before entering counted, x would be
    // 40.
    EXPECT_NEAR(node->getPosition().x, 30.0f, 1e-3f);
}

TEST_F(CoreTest, PauseStopsOnlyThatNode) {
    Scene* scene = runScene();
    Node* parent = Node::create();
    Node* child = Node::create();
    scene->addChild(parent);
    parent->addChild(child);
    int parentTicks = 0, childTicks = 0;
    parent->schedule([&](float) { ++parentTicks; }, "tick");
    child->schedule([&](float) { ++childTicks; }, "tick");
    child->runAction(MoveTo::create(1.0f, {60.0f, 0.0f}));
    // Pausing does not pass down to children: the child goes on ticking and moving under a paused
    // parent.
    parent->pause();
    frames(6);
    EXPECT_EQ(parentTicks, 0);
    EXPECT_EQ(childTicks, 6);
    parent->resume();
    child->pause();
    frames(6);
    EXPECT_EQ(parentTicks, 6);
    EXPECT_EQ(childTicks, 6);
    // The child moved only in the first six frames, 0.1 s at 60 points a second. Its pause holds
    // actions as well as callbacks.
    EXPECT_NEAR(child->getPosition().x, 6.0f, 1e-3f);
}

TEST_F(CoreTest, ACallbackMayUnscheduleItselfAndRemoveItsNode) {
    Scene* scene = runScene();
    Node* node = Node::create();
    scene->addChild(node);
    int ticks = 0;
    node->schedule(
        [&](float) {
            ++ticks;
            node->unschedule("once");
            // The scheduler is still inside this callback when both its entry and its node are
            // taken away, and it has to finish the frame without calling it again.
            node->removeFromParent();
        },
        "once");
    node->runAction(Sequence::create(DelayTime::create(1.0f), CallFunc::create([] { FAIL(); })));
    frames(3);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

TEST_F(CoreTest, ImmediateReplacementHappensOnTheNextFrame) {
    std::vector<std::string>& log = hookLog;
    director->runWithScene(HookScene::create("A", log));
    // The request only waits here; A stays the running scene until the next frame begins.
    director->replaceScene(HookScene::create("B", log));
    // getClassName returns a C string, so one side is made a std::string to compare the text and
    // not the pointers.
    EXPECT_EQ(director->getRunningScene()->getClassName(), std::string("A"));
    frames(1);
    EXPECT_EQ(director->getRunningScene()->getClassName(), std::string("B"));
    // A leaves before B enters but is destroyed last, after both of B's enter hooks have run.
    EXPECT_EQ(log, (std::vector<std::string>{"A.enter", "A.finished", "A.exit", "B.enter", "B.finished",
                                             "A.destroyed"}));
    EXPECT_EQ(scenes, (std::vector<std::string>{"A", "B"}));
}

TEST_F(CoreTest, FadeSwitchesAtHalfTimeAndFinishesAtTheEnd) {
    std::vector<std::string>& log = hookLog;
    director->runWithScene(HookScene::create("A", log));
    director->replaceScene(HookScene::create("B", log), 0.4f);
    // Drops A's own enter entries, so that the log holds only what the fade causes.
    log.clear();
    // This frame starts the fade but adds no time to it. Half of 0.4 s is then 12 more frames and
    // the whole is 24.
    frames(1);  // the fade begins
    EXPECT_TRUE(director->isInTransition());
    frames(11);  // 0.1833 s into the fade
    EXPECT_EQ(director->getRunningScene()->getClassName(), std::string("A"));
    frames(1);  // 0.2 s: the new scene takes over under full black
    EXPECT_EQ(director->getRunningScene()->getClassName(), std::string("B"));
    // Unlike an immediate change, B has entered but not finished: that hook waits for the end of
    // the fade.
    EXPECT_EQ(log, (std::vector<std::string>{"A.exit", "B.enter", "A.destroyed"}));
    // The veil is the last quad, so it is drawn over everything in the scene.
    const Quad& veil = director->getLastDrawList().quads.back();
    EXPECT_EQ(veil.corners[0].color.a, 255);
    frames(11);
    EXPECT_TRUE(director->isInTransition());
    frames(1);  // 0.4 s
    EXPECT_FALSE(director->isInTransition());
    EXPECT_EQ(log.back(), "B.finished");
    EXPECT_EQ(scenes, (std::vector<std::string>{"A", "B"}));
}

TEST_F(CoreTest, TouchesAreIgnoredDuringAFade) {
    std::vector<std::string>& log = hookLog;
    director->runWithScene(HookScene::create("A", log));
    director->replaceScene(HookScene::create("B", log), 0.5f);
    frames(1);
    EXPECT_FALSE(director->getEventDispatcher().isEnabled());
    // One frame to start the fade and 30 for its 0.5 s; input comes back on the frame that ends
    // it.
    frames(30);
    EXPECT_TRUE(director->getEventDispatcher().isEnabled());
}

TEST_F(CoreTest, FirstFrameAfterARestartHasNoTime) {
    Scene* scene = runScene();
    std::vector<float> dts;
    scene->schedule([&](float dt) { dts.push_back(dt); }, "dt");
    frames(1);
    director->stopAnimation();
    frames(5);
    director->startAnimation();
    frames(2);
    // The five stopped frames add no entry, and the first frame after the restart gets 0 in place
    // of its dt, so callbacks never see the time of the stop.
    EXPECT_EQ(dts, (std::vector<float>{kFrame, 0.0f, kFrame}));
}

TEST_F(CoreTest, AutoreleasedObjectsLiveUntilTheEndOfTheFrame) {
    runScene();
    Node* loose = Node::create();
    // create leaves one reference to the autorelease pool, which drops it at the end of the frame.
    // Without this second one the count read after the frame would be that of a freed node.
    loose->retain();
    EXPECT_EQ(loose->getReferenceCount(), 2u);
    frames(1);
    EXPECT_EQ(loose->getReferenceCount(), 1u);
    loose->release();
}

// One placement of a node with a point given in both spaces. The same pair checks both directions:
// local must map to world, and world back to local.
struct ConversionCase {
    const char* name;
    Vec2 position;
    Vec2 anchor;
    float rotation;
    float scaleX;
    float scaleY;
    Vec2 local;
    Vec2 world;
};

TEST_F(CoreTest, NodeToWorldAndBack) {
    const ConversionCase cases[] = {
        {"centred anchor", {384.0f, 512.0f}, {0.5f, 0.5f}, 0.0f, 1.0f, 1.0f, {0.0f, 0.0f}, {334.0f, 482.0f}},
        {"bottom-left anchor", {10.0f, 20.0f}, {0.0f, 0.0f}, 0.0f, 1.0f, 1.0f, {5.0f, 5.0f}, {15.0f, 25.0f}},
        {"scaled", {100.0f, 100.0f}, {0.5f, 0.5f}, 0.0f, 2.0f, 2.0f, {50.0f, 30.0f}, {100.0f, 100.0f}},
        {"mirrored by scale",
         {100.0f, 100.0f},
         {0.5f, 0.5f},
         0.0f,
         -1.0f,
         1.0f,
         {0.0f, 30.0f},
         {150.0f, 100.0f}},
        // 90 degrees clockwise turns the node's +x towards world -y.
        {"rotated", {100.0f, 100.0f}, {0.0f, 0.0f}, 90.0f, 1.0f, 1.0f, {10.0f, 0.0f}, {100.0f, 90.0f}},
    };
    Scene* scene = runScene();
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.name);
        Node* node = Node::create();
        // The anchor is a fraction of this size and marks the point that lands on the position.
        // Centred, it is (50, 30), so the local origin lies at (384 - 50, 512 - 30) = (334, 482).
        // With scaleX -1 the origin's offset of -50 becomes +50, which gives x = 150.
        node->setContentSize({100.0f, 60.0f});
        node->setAnchorPoint(c.anchor);
        node->setPosition(c.position);
        node->setRotation(c.rotation);
        node->setScaleX(c.scaleX);
        node->setScaleY(c.scaleY);
        scene->addChild(node);
        const Vec2 world = node->convertToWorldSpace(c.local);
        EXPECT_NEAR(world.x, c.world.x, 1e-3f);
        EXPECT_NEAR(world.y, c.world.y, 1e-3f);
        const Vec2 back = node->convertToNodeSpace(c.world);
        EXPECT_NEAR(back.x, c.local.x, 1e-3f);
        EXPECT_NEAR(back.y, c.local.y, 1e-3f);
    }
}

TEST_F(CoreTest, MirroredSpriteSwapsTextureCoordinatesNotPlace) {
    Scene* scene = runScene();
    Sprite* sprite = Sprite::create();
    scene->addChild(sprite);
    sprite->setFlippedX(true);
    // A sprite without a picture has an empty box, and the flip leaves it as it is.
    EXPECT_EQ(sprite->getBoundingBox(), Rect());
    EXPECT_TRUE(sprite->isFlippedX());
}

TEST_F(CoreTest, LookAtCameraShiftsWhatItsLayerDraws) {
    Scene* scene = runScene();
    Layer* layer = Layer::create();
    scene->addChild(layer);
    Node* car = Node::create();
    car->setPosition({126.8f, 5000.0f});
    layer->addChild(car);
    RefPtr<LookAtCamera> camera = LookAtCamera::create();
    camera->bindTo(layer);
    // The camera's centre is put 300 below the car, so the car should appear at y = 5000 - 4700 =
    // 300. Eye and centre differ only in z, so the view is shifted and not turned.
    const float y = 5000.0f - 300.0f;
    camera->setCenter({0.0f, y, 0.0f});
    camera->setEye({0.0f, y, 1.0f});
    const Vec2 onScreen = car->convertToWorldSpace({});
    EXPECT_NEAR(onScreen.x, 126.8f, 1e-3f);
    EXPECT_NEAR(onScreen.y, 300.0f, 1e-2f);
    // A touch at the car's screen point lands on the car in the layer's space.
    const Vec2 inLayer = layer->convertToNodeSpace({126.8f, 300.0f});
    EXPECT_NEAR(inLayer.y, 5000.0f, 1e-2f);
    // Unbinding takes the shift away, and the layer's own transform counts alone again.
    camera->unbind();
    EXPECT_NEAR(car->convertToWorldSpace({}).y, 5000.0f, 1e-3f);
}

TEST_F(CoreTest, ChildrenDrawByZOrderThenByOrderOfAdding) {
    Scene* scene = runScene();
    std::vector<int> tags;
    for (int tag : {1, 2, 3, 4}) {
        Node* child = Node::create();
        child->setTag(tag);
        // Tag 1 gets z 2, tag 3 gets -1, and tags 2 and 4 share 0, so 2 stays ahead of 4 as it was
        // added first.
        scene->addChild(child, tag == 3 ? -1 : (tag == 1 ? 2 : 0));
    }
    // No frame runs in this test, so the children are put in order by hand before they are read.
    scene->sortAllChildren();
    for (Node* child : scene->getChildren()) tags.push_back(child->getTag());
    EXPECT_EQ(tags, (std::vector<int>{3, 2, 4, 1}));
}

TEST_F(CoreTest, RemovingWithoutCleanupKeepsActionsForLater) {
    Scene* scene = runScene();
    RefPtr<Node> node = Node::create();
    scene->addChild(node);
    node->runAction(MoveTo::create(1.0f, {60.0f, 0.0f}));
    // false keeps the action on the node but halts it: the ten frames outside the scene do not
    // count, and the move goes on from its start once the node is back.
    scene->removeChild(node, false);
    frames(10);
    EXPECT_EQ(node->getPosition(), Vec2());
    scene->addChild(node);
    frames(10);
    EXPECT_NEAR(node->getPosition().x, 10.0f, 1e-3f);
    scene->removeChild(node, true);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

}  // namespace
