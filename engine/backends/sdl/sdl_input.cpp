// Input: SDL's events become the engine's touches, keys and lifecycle events.
#include "engine/director.h"
#include "engine/event.h"
#include "sdl_backend_impl.h"

namespace engine {

namespace {
InputEvent touchEvent(TouchPhase phase, int touchId, Vec2 location) {
    InputEvent event;
    event.kind = InputEvent::Kind::Touch;
    event.phase = phase;
    event.touchId = touchId;
    event.location = location;
    return event;
}

InputEvent keyEvent(KeyCode key, bool pressed) {
    InputEvent event;
    event.kind = pressed ? InputEvent::Kind::KeyPressed : InputEvent::Kind::KeyReleased;
    event.keyCode = static_cast<int>(key);
    return event;
}

InputEvent plainEvent(InputEvent::Kind kind) {
    InputEvent event;
    event.kind = kind;
    return event;
}

// Keys not listed give None, which translateKey drops, so the game never hears of them. Escape and
// the Android back button share one code.
KeyCode engineKey(SDL_Keycode key) {
    switch (key) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            return KeyCode::Back;
        case SDLK_SPACE:
            return KeyCode::Space;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return KeyCode::Enter;
        case SDLK_F3:
            return KeyCode::DeveloperView;
        case SDLK_UP:
            return KeyCode::Up;
        case SDLK_DOWN:
            return KeyCode::Down;
        case SDLK_LEFT:
            return KeyCode::Left;
        case SDLK_RIGHT:
            return KeyCode::Right;
        case SDLK_TAB:
            return KeyCode::Tab;
        default:
            return KeyCode::None;
    }
}

// Pads speak through the same key codes as the keyboard, so the game needs no separate path for
// them; None is dropped by translateController.
KeyCode engineButton(Uint8 button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A:
            return KeyCode::Space;
        case SDL_CONTROLLER_BUTTON_B:
            return KeyCode::Back;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return KeyCode::Up;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return KeyCode::Down;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return KeyCode::Left;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return KeyCode::Right;
        default:
            return KeyCode::None;
    }
}

// A stick pushed past this far is an arrow held; back inside the smaller
// reach it is let go (so a stick resting near the line does not chatter).
constexpr Sint16 kStickPressed = 16000;
constexpr Sint16 kStickReleased = 8000;
}  // namespace

// Empties SDL's queue in one call and appends to `events` in arrival order, leaving what the list
// already holds.
void SdlBackend::pollInput(std::vector<InputEvent>& events) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        // A headless run takes its input from its script alone, so only a
        // request to stop (Ctrl+C) gets through.
        if (m_impl->options.headless && event.type != SDL_QUIT) continue;
        m_impl->translate(event, events);
    }
}

// One SDL event may add no engine event, one, or several: losing the focus cancels the touches in
// progress and then reports the loss. Types not listed are dropped.
void SdlBackend::Impl::translate(const SDL_Event& event, std::vector<InputEvent>& events) {
    switch (event.type) {
        case SDL_QUIT:
            events.push_back(plainEvent(InputEvent::Kind::Quit));
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            enterBackground(events);
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            enterForeground(events);
            break;
        case SDL_WINDOWEVENT:
            translateWindow(event.window, events);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            translateKey(event.key, events);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
            translateMouse(event, events);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            translateFinger(event.tfinger, event.type, events);
            break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            translateController(event, events);
            break;
        case SDL_CONTROLLERAXISMOTION:
            translateStick(event.caxis, events);
            break;
        default:
            break;
    }
}

// The window's own shortcuts are taken out first, both press and release, before the key is looked
// up for the game.
void SdlBackend::Impl::translateKey(const SDL_KeyboardEvent& key, std::vector<InputEvent>& events) {
    const bool pressed = key.type == SDL_KEYDOWN;
    const SDL_Keycode sym = key.keysym.sym;
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    if (sym == SDLK_F11 || (alt && (sym == SDLK_RETURN || sym == SDLK_KP_ENTER))) {
        // This shortcut is handled before the general repeat test below, so it needs its own;
        // otherwise holding F11 would keep switching back and forth.
        if (pressed && !key.repeat) toggleFullscreen();
        return;
    }
    if (key.repeat) return;  // a held key is one press
    if (sym == kLetterboxKey) {
        if (pressed) toggleLetterbox();
        return;
    }
    KeyCode engine = engineKey(sym);
    // The event carries a key code but no modifiers, so Shift has to be folded into the code here.
    if (engine == KeyCode::Tab && (key.keysym.mod & KMOD_SHIFT) != 0) engine = KeyCode::BackTab;
    if (engine != KeyCode::None) events.push_back(keyEvent(engine, pressed));
}

void SdlBackend::Impl::translateMouse(const SDL_Event& event, std::vector<InputEvent>& events) {
    // Touch screens also send made-up mouse events; their fingers are handled already.
    const Uint32 which = event.type == SDL_MOUSEMOTION ? event.motion.which : event.button.which;
    if (which == SDL_TOUCH_MOUSEID) return;
    if (event.type == SDL_MOUSEMOTION) {
        // Movement with no button held is not a touch, so hovering sends nothing.
        if (!mouseDown) return;
        // The place is kept as well as sent, because cancelTouches has no event of its own to take
        // one from.
        mouseLocation = windowPointsFit().targetToDesign(
            {static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)});
        events.push_back(touchEvent(TouchPhase::Moved, kMouseTouchId, mouseLocation));
        return;
    }
    if (event.button.button != SDL_BUTTON_LEFT) return;
    const bool down = event.type == SDL_MOUSEBUTTONDOWN;
    // This also drops the real release that arrives after cancelTouches has cleared mouseDown, so
    // a cancelled touch is not ended a second time.
    if (down == mouseDown) return;  // an end without a beginning, or the reverse
    mouseDown = down;
    mouseLocation = windowPointsFit().targetToDesign(
        {static_cast<float>(event.button.x), static_cast<float>(event.button.y)});
    events.push_back(touchEvent(down ? TouchPhase::Began : TouchPhase::Ended, kMouseTouchId, mouseLocation));
}

// A finger's touch id is its slot in `fingers` plus one. Two fingers down take ids 1 and 2; if the
// first lifts, the next to land takes 1 while the other keeps 2. Slots are therefore never erased,
// which would renumber the fingers after them; they are only marked as up and used again.
void SdlBackend::Impl::translateFinger(const SDL_TouchFingerEvent& finger, Uint32 type,
                                       std::vector<InputEvent>& events) {
    // With an exact fit the window's size cancels out, so the fraction scales straight to the
    // design.
    Vec2 location = fingerToDesign(finger.x, finger.y, design);
    if (options.fit == FitMode::Letterbox) {
        // Through the bars: the finger's place on the window, then the fit.
        const Size points = windowSizeInPoints();
        // In a window of 1000 x 1024 points the left bar is 116 wide at a scale of 1, so a finger
        // at x 0.1 is at 100 and maps to -16, outside the design. Nothing clamps it here.
        location = windowPointsFit().targetToDesign({finger.x * points.width, finger.y * points.height});
    }
    // The slot must be down as well as match: a lifted finger leaves its old SDL id behind in its
    // slot.
    std::size_t slot = 0;
    while (slot < fingers.size() && !(fingers[slot].down && fingers[slot].finger == finger.fingerId)) ++slot;
    const bool known = slot < fingers.size();
    if (type == SDL_FINGERDOWN) {
        if (known) return;
        // The lowest free slot is taken, so the list grows only when more fingers are down at once
        // than before.
        slot = 0;
        while (slot < fingers.size() && fingers[slot].down) ++slot;
        if (slot == fingers.size()) fingers.emplace_back();
        fingers[slot] = {finger.fingerId, true, location};
        events.push_back(
            touchEvent(TouchPhase::Began, kFirstFingerTouchId + static_cast<int>(slot), location));
        return;
    }
    // A finger cancelled by cancelTouches is no longer known, so its later moves and its lift are
    // ignored until it lands again.
    if (!known) return;
    fingers[slot].location = location;
    const bool up = type == SDL_FINGERUP;
    if (up) fingers[slot].down = false;
    events.push_back(touchEvent(up ? TouchPhase::Ended : TouchPhase::Moved,
                                kFirstFingerTouchId + static_cast<int>(slot), location));
}

void SdlBackend::Impl::translateWindow(const SDL_WindowEvent& change, std::vector<InputEvent>& events) {
    switch (change.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESIZED:
            redrawWanted = true;
            break;
        default:
            break;
    }
    switch (change.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            redrawWanted = true;
            // Keeps the last size the window had as an ordinary window. SDL's desktop fullscreen
            // flag includes the SDL_WINDOW_FULLSCREEN bit, so this test covers both kinds of
            // fullscreen.
            if ((SDL_GetWindowFlags(window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED)) == 0) {
                windowedSize = {change.data1, change.data2};
            }
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            enterBackground(events);
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            // A redraw is asked for even when enterForeground has nothing to report, as when the
            // window only lost the focus and got it back.
            redrawWanted = true;
            enterForeground(events);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // A button held while the player switches away would never end.
            cancelTouches(events);
            // Sent after the cancellations, so no touch is still in progress when the game hears
            // of the loss. inBackground stays as it was, since a window without the focus may
            // still be visible.
            events.push_back(plainEvent(InputEvent::Kind::FocusLost));
            break;
        default:
            break;
    }
}

void SdlBackend::Impl::translateController(const SDL_Event& event, std::vector<InputEvent>& events) {
    if (event.type == SDL_CONTROLLERDEVICEADDED) {
        // On arrival `which` is a device index, while on removal it is an instance id, hence the
        // different lookup below. SDL sends button and stick events only for pads that have been
        // opened, so the handle is kept until removal or closeControllers. A pad that fails to
        // open is passed over.
        if (SDL_GameController* pad = SDL_GameControllerOpen(event.cdevice.which)) controllers.push_back(pad);
        return;
    }
    if (event.type == SDL_CONTROLLERDEVICEREMOVED) {
        for (auto it = controllers.begin(); it != controllers.end(); ++it) {
            if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == event.cdevice.which) {
                SDL_GameControllerClose(*it);
                controllers.erase(it);
                break;
            }
        }
        return;
    }
    const KeyCode key = engineButton(event.cbutton.button);
    if (key != KeyCode::None) events.push_back(keyEvent(key, event.type == SDL_CONTROLLERBUTTONDOWN));
}

// Turns the left stick into arrow presses and releases by comparing its new way with the one
// remembered in stickWays. Pushed right to 20000 it presses Right; at 10000, between the two
// limits, nothing changes; at 5000 Right is released. Other axes are ignored, and the remembered
// ways are shared by all pads.
void SdlBackend::Impl::translateStick(const SDL_ControllerAxisEvent& axis, std::vector<InputEvent>& events) {
    int stick = 0;  // 0: left-right, 1: up-down
    if (axis.axis == SDL_CONTROLLER_AXIS_LEFTY) {
        stick = 1;
    } else if (axis.axis != SDL_CONTROLLER_AXIS_LEFTX) {
        return;
    }
    // Which way the stick holds now: -1, 0 or 1 (down is positive on the pad's y).
    int way = stickWays[stick];
    if (axis.value >= kStickPressed) {
        way = 1;
    } else if (axis.value <= -kStickPressed) {
        way = -1;
    } else if (axis.value > -kStickReleased && axis.value < kStickReleased) {
        way = 0;
    }
    if (way == stickWays[stick]) return;
    const KeyCode keys[2][2] = {{KeyCode::Left, KeyCode::Right}, {KeyCode::Up, KeyCode::Down}};
    // The old arrow is released before the new one is pressed, so a stick thrown from 20000 to
    // -20000 in one event never holds Left and Right together. The comparison serves as the index:
    // false picks Left or Up, true Right or Down.
    if (stickWays[stick] != 0) events.push_back(keyEvent(keys[stick][stickWays[stick] > 0], false));
    if (way != 0) events.push_back(keyEvent(keys[stick][way > 0], true));
    stickWays[stick] = way;
}

void SdlBackend::Impl::enterBackground(std::vector<InputEvent>& events) {
    if (inBackground) return;  // minimising also hides: one trip, one event
    inBackground = true;
    // Touches are cancelled before the Background event, so the game is not paused in the middle
    // of one.
    cancelTouches(events);
    events.push_back(plainEvent(InputEvent::Kind::Background));
}

void SdlBackend::Impl::enterForeground(std::vector<InputEvent>& events) {
    // Several window events lead here, and some come without a trip to the background, such as the
    // window first being shown; those send nothing.
    if (!inBackground) return;
    inBackground = false;
    events.push_back(plainEvent(InputEvent::Kind::Foreground));
}

// Ends the mouse's and the fingers' touches at their last known places. Clearing the down flags is
// what makes the translate functions ignore the releases that follow, and it makes a second call
// in a row do nothing, as when the focus is lost and the window is then minimised.
void SdlBackend::Impl::cancelTouches(std::vector<InputEvent>& events) {
    if (mouseDown) {
        mouseDown = false;
        events.push_back(touchEvent(TouchPhase::Cancelled, kMouseTouchId, mouseLocation));
    }
    for (std::size_t slot = 0; slot < fingers.size(); ++slot) {
        if (!fingers[slot].down) continue;
        fingers[slot].down = false;
        events.push_back(touchEvent(TouchPhase::Cancelled, kFirstFingerTouchId + static_cast<int>(slot),
                                    fingers[slot].location));
    }
}

void SdlBackend::Impl::closeControllers() {
    for (SDL_GameController* pad : controllers) SDL_GameControllerClose(pad);
    // The handles are no longer valid once closed; emptying the list keeps a second call from
    // closing them again.
    controllers.clear();
}

}  // namespace engine
