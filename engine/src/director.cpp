/*
 * Drives the engine frame by frame and owns what a frame needs, from the scheduler and event
 * dispatcher to the running scene and the backend. mainLoop runs posted tasks, then input,
 * scheduler and actions, then a scene switch, then drawing, and drains the autorelease pool last.
 * While a scene runs, replaceScene only notes a request; switchScenes carries it out, at once or
 * halfway through a fade during which event dispatch is off. drawScene collects quads and hands
 * them to the backend, or skips the render when drawing only on change and nothing differs.
 */
#include "engine/director.h"

#include "action_manager.h"
#include "engine/draw.h"
#include "engine/event.h"
#include "engine/focus.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/texture.h"
#include "engine/trace.h"
#include "scheduler.h"

namespace engine {

namespace {
// Frame times add up in floats; this absorbs the rounding of a few hundred of them.
constexpr float kTimeEpsilon = 1e-5f;

}  // namespace

Director* Director::getInstance() {
    // Never destroyed: nodes released during static destruction still reach it.
    static Director* director = new Director();
    return director;
}

Director::Director()
    : m_scheduler(std::make_unique<Scheduler>()),
      m_actionManager(std::make_unique<ActionManager>()),
      m_eventDispatcher(std::make_unique<EventDispatcher>()),
      m_focusRing(std::make_unique<FocusRing>()),
      m_textureCache(std::make_unique<TextureCache>()) {}

Director::~Director() = default;

void Director::setBackend(std::unique_ptr<Backend> backend) {
    m_backend = std::move(backend);
    // A backend that arrives late still gets the design size, and the title if one was given.
    if (m_backend) {
        m_backend->setDesignSize(m_designSize);
        if (!m_viewName.empty()) m_backend->setWindowTitle(m_viewName);
    }
}

// Puts the director back to its starting values. The scene leaves first, while the managers still
// hold their contents and the backend is still there; the pool is drained before the managers and
// textures are cleared, and the backend goes last.
void Director::reset() {
    m_focusRing->reset();
    if (m_runningScene) {
        if (m_runningScene->isRunning()) m_runningScene->onExit();
        m_runningScene->cleanup();
    }
    m_runningScene.reset();
    m_nextScene.reset();
    m_hasNextScene = false;
    m_transition = {};
    AutoreleasePool::getInstance()->clear();
    m_actionManager->clear();
    m_scheduler->clear();
    m_eventDispatcher->removeAllEventListeners();
    // A fade cut short by the reset would otherwise leave dispatch switched off.
    m_eventDispatcher->setEnabled(true);
    m_textureCache->removeAllTextures();
    m_pendingInput.clear();
    m_postedTasks.clear();
    m_drawList.clear();
    m_shownList.clear();
    m_fullWalkList.clear();
    m_drawOnlyOnChange = false;
    m_drawReuseChecked = false;
    m_lastFrameDrawn = false;
    m_redrawRequested = true;
    m_totalFrames = 0;
    m_totalTime = 0.0;
    m_animating = true;
    m_firstFrameAfterStart = false;
    m_animationInterval = 1.0 / 60.0;
    m_displayStats = false;
    m_designSize = {768.0f, 1024.0f};
    m_viewName.clear();
    m_backend.reset();
}

void Director::runWithScene(Scene* scene) {
    ENGINE_ASSERT(scene != nullptr, "runWithScene: scene is null");
    ENGINE_ASSERT(!m_runningScene, "runWithScene: a scene is already running; use replaceScene");
    if (!scene || m_runningScene) return;
    m_runningScene = scene;
    scene->onEnter();
    scene->onEnterTransitionDidFinish();
    trace("scene", {{"name", std::string(scene->getClassName())}});
}

void Director::replaceScene(Scene* scene, float fadeSeconds) {
    ENGINE_ASSERT(scene != nullptr, "replaceScene: scene is null");
    if (!scene) return;
    // With nothing running there is nothing to fade from: the scene starts right here and
    // fadeSeconds is ignored.
    if (!m_runningScene) {
        runWithScene(scene);
        return;
    }
    // A second request made before the switch takes the place of the first.
    m_nextScene = scene;
    // Negative values and NaN both fail the comparison and give 0, which means a switch without a
    // fade.
    m_nextFade = fadeSeconds > 0.0f ? fadeSeconds : 0.0f;
    m_hasNextScene = true;
}

void Director::setDesignResolutionSize(float width, float height) {
    m_designSize = {width, height};
    if (m_backend) m_backend->setDesignSize(m_designSize);
}

// Example: in a 400 by 800 window with a 768 by 1024 design, pixel (100, 200) gives x = 100 * 768
// / 400 = 192 and y = (800 - 200) * 1024 / 800 = 768. A window with no area gives the default
// point instead of a division by zero.
Vec2 Director::windowToDesign(Vec2 windowPixel, Size windowPixels, Size designSize) {
    if (windowPixels.width <= 0.0f || windowPixels.height <= 0.0f) return {};
    // Window y grows downward, design y upward.
    return {windowPixel.x * designSize.width / windowPixels.width,
            (windowPixels.height - windowPixel.y) * designSize.height / windowPixels.height};
}

void Director::setViewName(const std::string& name) {
    m_viewName = name;
    if (m_backend) m_backend->setWindowTitle(name);
}

void Director::startAnimation() {
    // Set only on a real restart. The next frame then runs with dt 0, so the time spent stopped
    // does not reach timers and actions as one big step.
    if (!m_animating) m_firstFrameAfterStart = true;
    m_animating = true;
}

void Director::mainLoop(float dt) {
    // Runs even while animation is stopped, so a posted task can call startAnimation and the frame
    // goes on in this same call.
    m_postedTasks.runPending();
    if (!m_animating) {
        m_lastFrameDrawn = false;
        return;
    }
    if (m_firstFrameAfterStart) {
        dt = 0.0f;
        m_firstFrameAfterStart = false;
    }
    if (!(dt >= 0.0f)) dt = 0.0f;  // also catches NaN
    deliverInput();
    runScheduler(dt);
    switchScenes(dt);
    drawScene();
    // Drained after drawing, so what was autoreleased during the frame stays alive until the frame
    // is done with it.
    AutoreleasePool::getInstance()->clear();
    ++m_totalFrames;
    m_totalTime += static_cast<double>(dt);
}

void Director::deliverInput() {
    if (m_pendingInput.empty()) return;
    // Handlers may queue more input (a scripted tap); that waits for the next frame.
    m_inputBeingDelivered.swap(m_pendingInput);
    for (const InputEvent& input : m_inputBeingDelivered) {
        switch (input.kind) {
            case InputEvent::Kind::Touch:
                if (input.phase == TouchPhase::Began) m_focusRing->touchBegan();
                m_eventDispatcher->dispatchTouch(input.touchId, input.phase, input.location);
                break;
            case InputEvent::Kind::KeyPressed:
            case InputEvent::Kind::KeyReleased: {
                const auto key = static_cast<KeyCode>(input.keyCode);
                const bool pressed = input.kind == InputEvent::Kind::KeyPressed;
                // The focus ring gets a key only if the dispatcher returns true for it, so
                // dispatch has to come first.
                if (m_eventDispatcher->dispatchKey(key, pressed)) m_focusRing->handleKey(key, pressed);
                break;
            }
            case InputEvent::Kind::FocusLost:
                m_eventDispatcher->dispatchCustomEvent(kFocusLostEvent);
                break;
            default:
                break;  // lifecycle input is the application host's
        }
    }
    m_inputBeingDelivered.clear();
}

void Director::runScheduler(float dt) {
    m_scheduler->update(dt);
    m_actionManager->update(dt);
}

void Director::setNextScene(RefPtr<Scene> next) {
    // This second reference keeps the old scene alive through its own exit and cleanup and through
    // the new scene's onEnter. The old one has left before the new one enters.
    RefPtr<Scene> old = m_runningScene;
    if (old) {
        if (old->isRunning()) old->onExit();
        old->cleanup();
    }
    m_runningScene = std::move(next);
    m_runningScene->onEnter();
    trace("scene", {{"name", std::string(m_runningScene->getClassName())}});
}

void Director::switchScenes(float dt) {
    if (m_transition.active) {
        m_transition.elapsed += dt;
        // The epsilon keeps the switch on the expected frame: in a one second fade at 60 frames a
        // second, the 30th step may add up to 0.499999, and 0.499999 + 0.00001 still reaches 0.5.
        if (!m_transition.switched && m_transition.elapsed + kTimeEpsilon >= m_transition.duration * 0.5f) {
            m_transition.switched = true;
            setNextScene(std::move(m_transition.scene));
        }
        // A test of its own, not an else: a dt as long as the whole fade switches and finishes in
        // one frame.
        if (m_transition.switched && m_transition.elapsed + kTimeEpsilon >= m_transition.duration) {
            // The fade is cleared and dispatch restored before the callback, so the scene finds
            // the director in its normal state.
            m_transition = {};
            m_eventDispatcher->setEnabled(true);
            m_runningScene->onEnterTransitionDidFinish();
        }
        return;  // a replacement asked for meanwhile waits for the fade to end
    }
    if (!m_hasNextScene) return;
    // Cleared before the switch, so a replaceScene called from the new scene's onEnter is kept for
    // the next frame.
    m_hasNextScene = false;
    if (m_nextFade <= 0.0f) {
        setNextScene(std::move(m_nextScene));
        m_runningScene->onEnterTransitionDidFinish();
        return;
    }
    m_transition.scene = std::move(m_nextScene);
    m_transition.active = true;
    m_transition.duration = m_nextFade;
    m_transition.elapsed = 0.0f;
    // Stays off until the fade ends. Elapsed time starts at 0 and this frame's dt is not counted,
    // so the frame that starts the fade shows no black yet.
    m_eventDispatcher->setEnabled(false);
}

void Director::drawScene() {
    m_drawList.clear();
    if (m_runningScene) {
        DrawContext context(m_drawList);
        // What lies wholly outside the design area would not show.
        context.setViewRect({0.0f, 0.0f, m_designSize.width, m_designSize.height});
        m_runningScene->visit(context, AffineTransform::identity(), 255, Color3B::kWhite);
        if (m_drawReuseChecked) {
            m_fullWalkList.clear();  // kept, so the check allocates nothing once grown
            DrawContext walk(m_fullWalkList);
            walk.setReuseAllowed(false);
            walk.setViewRect(context.viewRect());
            m_runningScene->visit(walk, AffineTransform::identity(), 255, Color3B::kWhite);
            ENGINE_ASSERT(sameQuads(m_drawList, m_fullWalkList),
                          "the quads kept from the last visit differ from a full walk");
        }
        if (m_focusRing->isShown()) {
            m_focusRing->refresh();
            m_focusRing->draw(context);
        }
        if (m_transition.active && m_transition.duration > 0.0f) {
            // Black rises to full over the first half and falls over the second.
            const float half = m_transition.duration * 0.5f;
            const float t = m_transition.elapsed;
            // With a duration of 1, both 0.25 and 0.75 give 0.5, and the rounding below makes that
            // alpha 128.
            float black = t < half ? t / half : (m_transition.duration - t) / half;
            black = black < 0.0f ? 0.0f : (black > 1.0f ? 1.0f : black);
            const auto alpha = static_cast<std::uint8_t>(black * 255.0f + 0.5f);
            context.addColorRect(AffineTransform::identity(),
                                 {0.0f, 0.0f, m_designSize.width, m_designSize.height}, {0, 0, 0, alpha});
        }
    }
    if (!m_backend) return;
    // Asked every frame, so a request is never left over for later.
    const bool backendAsks = m_backend->takeRedrawRequest();
    if (m_drawOnlyOnChange && !backendAsks && !m_redrawRequested && sameQuads(m_drawList, m_shownList)) {
        m_lastFrameDrawn = false;
        m_backend->skipRender();
        return;
    }
    m_backend->render(m_drawList);
    m_lastFrameDrawn = true;
    // Reached only after a render, so a request made while there is no backend stays up until one
    // has drawn.
    m_redrawRequested = false;
    // Kept only where it is compared; assigning reuses the capacity.
    if (m_drawOnlyOnChange) m_shownList.quads = m_drawList.quads;
}

void Director::setDrawOnlyOnChange(bool on) {
    m_drawOnlyOnChange = on;
    // The request is needed because the cleared list no longer tells what is on screen: an empty
    // frame would match it and be skipped.
    m_redrawRequested = true;
    m_shownList.clear();
    m_fullWalkList.clear();
}

bool Director::isIdle() const {
    // Counted even when stopped, since mainLoop runs posted tasks before it looks at m_animating.
    if (m_postedTasks.pendingCount() != 0) return false;
    if (!m_animating) return true;  // stopped: only posted tasks run
    return m_pendingInput.empty() && !m_hasNextScene && !m_transition.active &&
           !m_scheduler->hasActiveCallbacks() && !m_actionManager->hasActiveActions();
}

}  // namespace engine
