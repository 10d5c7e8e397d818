// A test fixture for anything built on the engine: a headless backend, the
// committed test pictures and sounds on the search path, a running scene, and
// input pushed through the director one frame at a time with a fixed dt.
//
// Use: class MyTest : public engine_test::EngineFixture {}; then in a test
// `Scene* scene = runScene(); ... tap({100, 200}); EXPECT_...`. TearDown resets
// the director and restores the search paths, so tests do not see each other.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/director.h"
#include "engine/event.h"
#include "engine/files.h"
#include "engine/scene.h"
#include "headless_backend.h"

namespace engine_test {

constexpr float kFrame = 1.0f / 60.0f;
// DejaVu Sans, installed with the build's system packages.
inline const std::string kTestFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The committed fixtures folder (tests/engine/fixtures).
inline std::string fixturesDir() {
    return std::string(WOBBITY_SOURCE_DIR) + "/tests/engine/fixtures";
}

class EngineFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        m_searchPaths = engine::FileUtils::getInstance()->getSearchPaths();
        engine::FileUtils::getInstance()->addSearchPath(fixturesDir(), true);
        auto backend = std::make_unique<engine::HeadlessBackend>();
        m_backend = backend.get();
        director()->setBackend(std::move(backend));
    }

    void TearDown() override {
        director()->reset();
        m_backend = nullptr;
        engine::FileUtils::getInstance()->setSearchPaths(m_searchPaths);
    }

    static engine::Director* director() { return engine::Director::getInstance(); }
    engine::HeadlessBackend& backend() { return *m_backend; }

    // A fresh scene, running from now on.
    engine::Scene* runScene() {
        engine::Scene* scene = engine::Scene::create();
        director()->runWithScene(scene);
        return scene;
    }

    void frames(int n = 1, float dt = kFrame) {
        for (int i = 0; i < n; ++i) director()->mainLoop(dt);
    }

    // One touch phase, delivered in the next frame (which this runs).
    void touch(engine::TouchPhase phase, engine::Vec2 location, int touchId = 0) {
        engine::InputEvent input;
        input.kind = engine::InputEvent::Kind::Touch;
        input.phase = phase;
        input.touchId = touchId;
        input.location = location;
        director()->queueInput(input);
        frames(1);
    }
    void touchBegan(engine::Vec2 at, int id = 0) { touch(engine::TouchPhase::Began, at, id); }
    void touchMoved(engine::Vec2 to, int id = 0) { touch(engine::TouchPhase::Moved, to, id); }
    void touchEnded(engine::Vec2 at, int id = 0) { touch(engine::TouchPhase::Ended, at, id); }
    void touchCancelled(engine::Vec2 at, int id = 0) { touch(engine::TouchPhase::Cancelled, at, id); }
    // Down in one frame, up in the next, at the same place.
    void tap(engine::Vec2 at, int id = 0) {
        touchBegan(at, id);
        touchEnded(at, id);
    }

    void key(engine::KeyCode code, bool pressed) {
        engine::InputEvent input;
        input.kind = pressed ? engine::InputEvent::Kind::KeyPressed : engine::InputEvent::Kind::KeyReleased;
        input.keyCode = static_cast<int>(code);
        director()->queueInput(input);
        frames(1);
    }
    // Pressed in one frame, released in the next.
    void pressAndRelease(engine::KeyCode code) {
        key(code, true);
        key(code, false);
    }

  private:
    engine::HeadlessBackend* m_backend = nullptr;  // owned by the director
    std::vector<std::string> m_searchPaths;
};

}  // namespace engine_test
