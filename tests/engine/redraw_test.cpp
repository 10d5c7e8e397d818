// Drawing only on change: a frame that would look like the last one is not
// handed to the backend; anything that changes the picture is.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/actions.h"
#include "engine/label.h"
#include "engine/particles.h"
#include "engine/sprite.h"
#include "engine_fixture.h"

namespace {

using engine::Label;
using engine::Node;
using engine::Sprite;
using engine::Vec2;
using engine_test::kTestFont;

// Counts the frames that reach the backend while the director draws only on change. SetUp shows a
// sprite and a label, turns the option on and runs one frame, so a test starts from a picture
// already drawn. The tests then change something, step frames and compare drawn() with an earlier
// count. They also check isIdle(), which is a separate question: the director can be awake and
// still have nothing new to draw.
class RedrawTest : public engine_test::EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        scene = runScene();
        sprite = Sprite::create("button.png");
        sprite->setPosition({200.0f, 300.0f});
        scene->addChild(sprite);
        label = Label::createWithTTF("1", kTestFont, 27.0f);
        label->setPosition({400.0f, 500.0f});
        scene->addChild(label);
        director()->setDrawOnlyOnChange(true);
        frames(1);
    }
    std::size_t drawn() { return backend().getFramesRendered(); }

    engine::Scene* scene = nullptr;
    Sprite* sprite = nullptr;
    Label* label = nullptr;
};

TEST_F(RedrawTest, AStillSceneIsDrawnOnceAndEveryChangeToItIsDrawn) {
    EXPECT_EQ(drawn(), 1u);
    frames(30);
    EXPECT_EQ(drawn(), 1u);
    EXPECT_FALSE(director()->wasLastFrameDrawn());
    EXPECT_TRUE(director()->isIdle());

    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // The cases run in order on one scene and build on each other: "shown" needs "hidden" before
    // it, and "child removed" takes away the child tagged 77 that "child added" put in. A new case
    // must differ from the state the earlier ones left, or no draw follows.
    const std::vector<Case> cases = {
        {"moved",
         [&] {
             sprite->setPosition({201.0f, 300.0f});
         }},
        {"turned", [&] { sprite->setRotation(3.0f); }},
        {"scaled", [&] { sprite->setScale(1.5f); }},
        {"recoloured",
         [&] {
             sprite->setColor({255, 0, 0});
         }},
        {"faded", [&] { sprite->setOpacity(100); }},
        {"mirrored", [&] { sprite->setFlippedX(true); }},
        {"new picture", [&] { sprite->setTexture("button_down.png"); }},
        {"hidden", [&] { sprite->setVisible(false); }},
        {"shown", [&] { sprite->setVisible(true); }},
        {"new text", [&] { label->setString("2"); }},
        {"same-sized new text", [&] { label->setString("3"); }},
        {"child added", [&] { scene->addChild(Sprite::create("button_off.png"), 5, 77); }},
        {"child removed", [&] { scene->removeChildByTag(77); }},
        {"reordered", [&] { sprite->setLocalZOrder(9); }},
        {"asked", [&] { director()->requestRedraw(); }},
    };
    for (const Case& c : cases) {
        const std::size_t before = drawn();
        c.change();
        frames(1);
        EXPECT_EQ(drawn(), before + 1) << c.what;
        // Five more frames show that a change costs one draw and does not leave the scene marked
        // as changed.
        frames(5);
        EXPECT_EQ(drawn(), before + 1) << c.what << ": drawn again though nothing changed";
    }
    // A change undone before the frame leaves nothing to draw.
    const std::size_t before = drawn();
    // The "moved" case left the sprite at 201, 300, so this pair of calls ends where it began.
    // Redrawing whenever a setter is called would fail here; what counts is the state when the
    // frame runs.
    sprite->setPosition({0.0f, 0.0f});
    sprite->setPosition({201.0f, 300.0f});
    frames(1);
    EXPECT_EQ(drawn(), before);
}

TEST_F(RedrawTest, RunningActionsAreDrawnEveryFrameAndACallbackThatChangesNothingIsNot) {
    sprite->runAction(engine::MoveBy::create(0.5f, {60.0f, 0.0f}));
    EXPECT_FALSE(director()->isIdle());
    const std::size_t start = drawn();
    // The move lasts 0.5 s, which is 30 frames of 1/60 s, and each of them shifts the sprite.
    frames(30);
    EXPECT_EQ(drawn(), start + 30);
    frames(3);  // the move has ended
    EXPECT_TRUE(director()->isIdle());
    // Taken after the spare frames, so a last step that rounding pushes past frame 30 does not
    // count against the still scene.
    const std::size_t still = drawn();
    frames(10);
    EXPECT_EQ(drawn(), still);

    // A per-frame callback keeps the director awake but draws nothing it does not change.
    int calls = 0;
    scene->schedule([&](float) { ++calls; }, "count");
    frames(10);
    EXPECT_EQ(calls, 10);
    EXPECT_FALSE(director()->isIdle());
    EXPECT_EQ(drawn(), still);
    // Left scheduled, the callback would keep the director awake and the later isIdle() checks
    // would fail.
    scene->unschedule("count");
    // A delay is an action: the director is awake until it has run.
    scene->runAction(engine::Sequence::create(engine::DelayTime::create(0.2f),
                                              engine::CallFunc::create([&] { label->setString("later"); })));
    EXPECT_FALSE(director()->isIdle());
    // The delay of 0.2 s is 12 frames. After 11 it is still running and nothing has changed; the
    // next two frames carry it past its end, and the new label text gives exactly one draw.
    frames(11);
    EXPECT_EQ(drawn(), still);
    frames(2);
    EXPECT_EQ(drawn(), still + 1);
    EXPECT_TRUE(director()->isIdle());

    // A paused node's action does not keep anything awake.
    sprite->runAction(engine::MoveBy::create(1.0f, {10.0f, 0.0f}));
    sprite->pause();
    // No frame runs between pausing, resuming and these checks, so isIdle() has to follow the
    // node's state at once.
    EXPECT_TRUE(director()->isIdle());
    sprite->resume();
    EXPECT_FALSE(director()->isIdle());
}

TEST_F(RedrawTest, ParticlesAliveAreDrawnEveryFrame) {
    engine::ParticleSystem* particles = engine::ParticleSystem::create(20);
    particles->setPosition({300.0f, 300.0f});
    particles->setEmissionRate(60.0f);
    particles->setLife(1.0f);
    particles->setSpeed(50.0f);
    scene->addChild(particles);
    const std::size_t start = drawn();
    frames(10);
    EXPECT_FALSE(director()->isIdle());
    // At 60 a second about one particle is born each frame, and a life of 1 s outlasts the ten
    // frames. The first frame may have none to show yet, hence nine draws at least.
    EXPECT_GE(drawn(), start + 9);
}

TEST_F(RedrawTest, SceneChangesAndFadesAreDrawnAndEveryFrameIsDrawnWhenTheOptionIsOff) {
    const std::size_t start = drawn();
    // The fade of 0.5 s takes 30 frames, all of them drawn. From here on the test uses only the
    // director, as the fixture's scene, sprite and label belong to the scene being replaced.
    director()->replaceScene(engine::Scene::create(), 0.5f);
    EXPECT_FALSE(director()->isIdle());
    frames(30);
    EXPECT_EQ(drawn(), start + 30);
    frames(3);
    EXPECT_TRUE(director()->isIdle());
    const std::size_t still = drawn();
    frames(5);
    EXPECT_EQ(drawn(), still);

    director()->setDrawOnlyOnChange(false);
    frames(5);
    // Nothing in the scene changes here, so these five draws come from the option being off.
    EXPECT_EQ(drawn(), still + 5);
}

}  // namespace
