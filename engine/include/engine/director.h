// The director: the running scene, scene changes, and the frame.
//
// mainLoop(dt) is the only heartbeat: run the tasks other threads posted,
// deliver pending input, run per-frame callbacks and actions, switch scenes if
// asked, draw, drain the autorelease pool. dt comes from the caller (the
// desktop loop reads the backend's clock; tests pass a fixed value), so a run
// with a fixed dt is exactly repeatable.
// Not the application: launch and background/foreground live in application.h.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/backend.h"
#include "engine/base.h"
#include "engine/geometry.h"
#include "engine/task_queue.h"

namespace engine {

class Scene;
class Scheduler;
class ActionManager;
class EventDispatcher;
class FocusRing;
class TextureCache;

class Director {
  public:
    static Director* getInstance();

    // Installs the backend (the director owns it). Must come before anything loads.
    void setBackend(std::unique_ptr<Backend> backend);
    Backend* getBackend() const { return m_backend.get(); }
    // Ends the running scene, drops every texture, listener, callback and
    // action, and forgets the backend: a clean slate for the next test or run.
    void reset();

    // Scenes. The first scene starts at once; a replacement happens in the
    // next frame's scene-switch phase. A fade of 0 s switches immediately;
    // otherwise the old scene fades to black over half the time and the new one
    // fades in over the other half (it is the running scene from the middle on,
    // and its entry transition finishes at the end).
    void runWithScene(Scene* scene);
    void replaceScene(Scene* scene, float fadeSeconds = 0.0f);
    Scene* getRunningScene() const { return m_runningScene.get(); }
    bool isInTransition() const { return m_transition.active; }

    // The design area and the window.
    void setDesignResolutionSize(float width, float height);
    Size getWinSize() const { return m_designSize; }
    Size getVisibleSize() const { return m_designSize; }
    Vec2 getVisibleOrigin() const { return {}; }
    // Window pixels to design points (exact fit: each axis stretched on its own).
    static Vec2 windowToDesign(Vec2 windowPixel, Size windowPixels, Size designSize);
    void setViewName(const std::string& name);
    const std::string& getViewName() const { return m_viewName; }

    void setAnimationInterval(double seconds) { m_animationInterval = seconds; }
    double getAnimationInterval() const { return m_animationInterval; }
    void setDisplayStats(bool display) { m_displayStats = display; }
    bool isDisplayStats() const { return m_displayStats; }

    // The frame loop. While stopped, mainLoop only runs the posted tasks; the
    // first dt after a start is 0.
    void stopAnimation() { m_animating = false; }
    void startAnimation();
    bool isAnimating() const { return m_animating; }
    void mainLoop(float dt);
    std::uint64_t getTotalFrames() const { return m_totalFrames; }
    // Game time in seconds: the sum of the dt of every frame run.
    double getTotalTime() const { return m_totalTime; }

    // Input waiting for the next frame (backends and scripted runs push here).
    void queueInput(const InputEvent& event) { m_pendingInput.push_back(event); }
    // From any thread: the task runs on the game's thread at the start of the
    // next mainLoop call, stopped or not, before that frame's input.
    void postToMainThread(TaskQueue::Task task) { m_postedTasks.post(std::move(task)); }
    // The game's thread: runs the tasks posted so far now, outside a frame
    // (the program's end, after the loop), and returns how many ran.
    std::size_t runPostedTasks() { return m_postedTasks.runPending(); }

    Scheduler& getScheduler() { return *m_scheduler; }
    ActionManager& getActionManager() { return *m_actionManager; }
    EventDispatcher& getEventDispatcher() { return *m_eventDispatcher; }
    // The keyboard focus over the running scene's buttons (keys the listeners leave go to it).
    FocusRing& getFocusRing() { return *m_focusRing; }
    TextureCache& getTextureCache() { return *m_textureCache; }

    // The last frame's draw list (tests and the screenshot command read it).
    const DrawList& getLastDrawList() const { return m_drawList; }

    // Drawing only on change (a window): a frame whose draw list is the one
    // last shown (same pictures, places, tints; textures never change under
    // an id) is not handed to the backend, unless the backend or
    // requestRedraw() asks for it. Off by default, so every frame is drawn
    // (headless runs and tests record each one).
    void setDrawOnlyOnChange(bool on);
    bool isDrawOnlyOnChange() const { return m_drawOnlyOnChange; }
    // Checks the quads subtrees keep from one visit to the next (tests): each
    // frame the scene is walked again with nothing kept, and a list that
    // differs fails an ENGINE_ASSERT. Off by default and after reset().
    void setDrawReuseChecked(bool on) { m_drawReuseChecked = on; }
    // Whether the last frame went to the backend's render.
    bool wasLastFrameDrawn() const { return m_lastFrameDrawn; }
    // The next frame is drawn whatever it holds.
    void requestRedraw() { m_redrawRequested = true; }
    // Nothing would change without outside help: no input or posted task
    // waiting, no scene change or fade, no per-frame callback or action of an
    // active node. Then frames only repeat the last one until input arrives.
    bool isIdle() const;

  private:
    Director();
    ~Director();

    void deliverInput();
    void runScheduler(float dt);
    void switchScenes(float dt);
    void setNextScene(RefPtr<Scene> next);
    void drawScene();

    struct Transition {
        bool active = false;
        float duration = 0.0f;
        float elapsed = 0.0f;
        bool switched = false;
        RefPtr<Scene> scene;  // the scene faded to
    };

    std::unique_ptr<Backend> m_backend;
    std::unique_ptr<Scheduler> m_scheduler;
    std::unique_ptr<ActionManager> m_actionManager;
    std::unique_ptr<EventDispatcher> m_eventDispatcher;
    std::unique_ptr<FocusRing> m_focusRing;
    std::unique_ptr<TextureCache> m_textureCache;

    RefPtr<Scene> m_runningScene;
    RefPtr<Scene> m_nextScene;
    float m_nextFade = 0.0f;
    bool m_hasNextScene = false;
    Transition m_transition;

    Size m_designSize{768.0f, 1024.0f};
    std::string m_viewName;
    double m_animationInterval = 1.0 / 60.0;
    bool m_displayStats = false;
    bool m_animating = true;
    bool m_firstFrameAfterStart = false;
    std::uint64_t m_totalFrames = 0;
    double m_totalTime = 0.0;
    std::vector<InputEvent> m_pendingInput;
    std::vector<InputEvent> m_inputBeingDelivered;
    TaskQueue m_postedTasks;
    DrawList m_drawList;
    DrawList m_shownList;  // what the backend last drew (drawing only on change)
    bool m_drawOnlyOnChange = false;
    bool m_drawReuseChecked = false;
    DrawList m_fullWalkList;  // the check's walk
    bool m_lastFrameDrawn = false;
    bool m_redrawRequested = true;
};

}  // namespace engine
