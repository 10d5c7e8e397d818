/*
 * Implements the timed and instant changes applied to nodes, and a camera that moves a node's
 * view. An action is bound by startWithTarget, advanced by step and released by stop; interval
 * actions turn elapsed time into a progress up to 1 and pass it to update. The step calls return
 * the time they did not use, which Sequence feeds to its next child so that no time is lost
 * between them. LookAtCamera is not stepped: it pushes a new transform to its bound node when its
 * eye or up vector changes.
 */
#include "engine/actions.h"

#include <algorithm>
#include <cmath>

#include "engine/node.h"

namespace engine {

namespace {
// Frames add up in floats; this absorbs the rounding of a few hundred of them.
constexpr double kTimeEpsilon = 1e-5;
}  // namespace

void Action::startWithTarget(Node* target) {
    m_target = target;
}

// A null target is the sign of a stopped action: ActionInterval::step then does nothing, and
// Sequence::step checks it to notice being stopped by a child.
void Action::stop() {
    m_target = nullptr;
}

// A negative duration becomes 0, which completes on the first step.
ActionInterval::ActionInterval(float duration) : m_duration(std::max(0.0f, duration)) {}

void ActionInterval::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    m_elapsed = 0.0f;
    m_done = false;
    m_started = true;
}

// Returns the unused part of dt. With a duration of 1, 0.75 elapsed and a dt of 0.5, the total is
// 1.25: update gets exactly 1 and 0.25 is returned. The zero-duration test also keeps the division
// below from dividing by zero.
float ActionInterval::step(float dt) {
    if (m_done || !m_target) return dt;
    const double elapsed = static_cast<double>(m_elapsed) + static_cast<double>(dt);
    m_elapsed = static_cast<float>(elapsed);
    if (m_duration <= 0.0f || elapsed + kTimeEpsilon >= static_cast<double>(m_duration)) {
        update(1.0f);
        m_done = true;
        // The epsilon can end the action slightly early, where the difference is negative; the
        // clamp keeps negative time from reaching the next action.
        return static_cast<float>(std::max(0.0, elapsed - static_cast<double>(m_duration)));
    }
    update(static_cast<float>(elapsed / static_cast<double>(m_duration)));
    return 0.0f;
}

MoveTo* MoveTo::create(float duration, Vec2 position) {
    return autoreleased(new MoveTo(duration, position));
}

void MoveTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Read at start, not at creation, so a move inside a sequence begins where the previous action
    // left the node.
    m_start = target->getPosition();
}

void MoveTo::update(float progress) {
    if (m_target) m_target->setPosition(m_start + (m_end - m_start) * progress);
}

MoveBy* MoveBy::create(float duration, Vec2 delta) {
    return autoreleased(new MoveBy(duration, delta));
}

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_start = target->getPosition();
}

// The position is computed from the start each time, so rounding does not build up, but other
// changes to the position during the move are overwritten.
void MoveBy::update(float progress) {
    if (m_target) m_target->setPosition(m_start + m_delta * progress);
}

RotateTo* RotateTo::create(float duration, float degrees) {
    return autoreleased(new RotateTo(duration, degrees));
}

void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_start = std::fmod(target->getRotation(), 360.0f);
    // A difference beyond half a turn is corrected by one full turn. From 350 to 10 the difference
    // is -340, which becomes 20, so the node turns through 360 instead of back through 180.
    float delta = std::fmod(m_end, 360.0f) - m_start;
    if (delta > 180.0f) delta -= 360.0f;
    if (delta < -180.0f) delta += 360.0f;
    m_delta = delta;
}

void RotateTo::update(float progress) {
    // The last update sets the requested angle itself, not the reduced one: a turn from 0 to 370
    // moves through 0 to 10 and then ends at 370.
    if (m_target) m_target->setRotation(progress >= 1.0f ? m_end : m_start + m_delta * progress);
}

ScaleTo* ScaleTo::create(float duration, float scale) {
    return create(duration, scale, scale);
}

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY) {
    return autoreleased(new ScaleTo(duration, scaleX, scaleY));
}

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_startX = target->getScaleX();
    m_startY = target->getScaleY();
}

void ScaleTo::update(float progress) {
    if (!m_target) return;
    m_target->setScaleX(m_startX + (m_endX - m_startX) * progress);
    m_target->setScaleY(m_startY + (m_endY - m_startY) * progress);
}

Blink* Blink::create(float duration, int blinks) {
    // At least one blink, since update divides by the count.
    return autoreleased(new Blink(duration, std::max(1, blinks)));
}

void Blink::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_originalVisible = target->isVisible();
}

void Blink::update(float progress) {
    if (!m_target) return;
    if (progress >= 1.0f) {
        m_target->setVisible(m_originalVisible);
        return;
    }
    // Each blink is one hidden half followed by one shown half.
    const float slice = 1.0f / static_cast<float>(m_blinks);
    // With 2 blinks a slice is 0.5: progress 0.2 is hidden, 0.3 is shown, and 0.6 is 0.1 into the
    // second slice and hidden again.
    const float within = std::fmod(progress, slice);
    m_target->setVisible(within > slice * 0.5f);
}

void Blink::stop() {
    // Restores the visibility when a blink is cut short in its hidden half. It must precede the
    // base stop, which clears the target.
    if (m_target) m_target->setVisible(m_originalVisible);
    ActionInterval::stop();
}

DelayTime* DelayTime::create(float duration) {
    return autoreleased(new DelayTime(duration));
}

CallFunc* CallFunc::create(std::function<void()> function) {
    return autoreleased(new CallFunc(std::move(function)));
}

float CallFunc::step(float dt) {
    if (m_done) return dt;
    // Marked done before the call, so a step made from inside the function does not run it again.
    // The whole dt is handed back because the call takes no time.
    m_done = true;
    if (m_function) m_function();
    return dt;
}

// Null entries are dropped, so the other methods can use the children unchecked.
Sequence::Sequence(std::vector<Action*> actions) {
    for (Action* action : actions) {
        if (action) m_actions.emplace_back(action);
    }
}

Sequence* Sequence::create(std::vector<Action*> actions) {
    return autoreleased(new Sequence(std::move(actions)));
}

void Sequence::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    m_current = 0;
    if (!m_actions.empty()) m_actions[0]->startWithTarget(target);
}

// Runs as many children as dt covers. With delays of 0.5 and 1 and a dt of 0.75, the first returns
// 0.25, the second starts and uses it, and 0 is returned.
float Sequence::step(float dt) {
    float left = dt;
    while (m_current < m_actions.size()) {
        // Hold the child: a call-function may remove the node and stop us meanwhile.
        RefPtr<Action> action = m_actions[m_current];
        left = action->step(left);
        if (!m_target) return 0.0f;
        if (!action->isDone()) return 0.0f;
        // The finished child is stopped before the next one starts, so the next reads the node's
        // state after any restoring done in stop.
        action->stop();
        ++m_current;
        if (m_current < m_actions.size()) m_actions[m_current]->startWithTarget(m_target);
    }
    return left;
}

void Sequence::stop() {
    // Only the current child can be running; its target is null if it was already stopped.
    if (m_current < m_actions.size() && m_actions[m_current]->getTarget()) m_actions[m_current]->stop();
    Action::stop();
}

Action* Sequence::clone() const {
    std::vector<Action*> copies;
    copies.reserve(m_actions.size());
    // Children are cloned, not shared, because an action carries its own target and progress.
    for (const RefPtr<Action>& action : m_actions) copies.push_back(action->clone());
    return create(std::move(copies));
}

float Sequence::getDuration() const {
    float total = 0.0f;
    for (const RefPtr<Action>& action : m_actions) total += action->getDuration();
    return total;
}

LookAtCamera* LookAtCamera::create() {
    return autoreleased(new LookAtCamera());
}

LookAtCamera::~LookAtCamera() {
    unbind();
}

// Keeps the link one to one: this camera leaves its old node, and the new node's old camera is
// unbound, before both pointers are set. A null target just unbinds.
void LookAtCamera::bindTo(Node* target) {
    unbind();
    if (!target) return;
    if (target->m_camera) target->m_camera->unbind();
    m_target = target;
    target->m_camera = this;
    apply();
}

// Clears both ends of the link and the node's extra transform. The destructor relies on this so
// that the node does not keep a pointer to a dead camera.
void LookAtCamera::unbind() {
    if (!m_target) return;
    m_target->m_camera = nullptr;
    m_target->setAdditionalTransform(nullptr);
    m_target = nullptr;
}

// The game moves its cameras every frame, often to where they already are:
// an eye or up vector given again (bit for bit) leaves the view as it is.
// The view does not depend on the centre.
void LookAtCamera::setEye(Vec3 eye) {
    if (sameBits(eye, m_eye)) return;
    m_eye = eye;
    apply();
}

void LookAtCamera::setCenter(Vec3 center) {
    m_center = center;
}

void LookAtCamera::setUp(Vec3 up) {
    if (sameBits(up, m_up)) return;
    m_up = up;
    m_upAngle = angleOf(up);
    apply();
}

// The up vector's direction in the plane, in degrees clockwise from screen up.
float LookAtCamera::angleOf(Vec3 up) {
    // The arguments are x then y, so the angle is measured from the y axis: (0, 1) gives 0 and (1,
    // 0) gives 90. A vector with no part in the plane counts as upright.
    if (up.x != 0.0f || up.y != 0.0f) return std::atan2(up.x, up.y) * 180.0f / 3.14159265f;
    return 0.0f;
}

AffineTransform LookAtCamera::getViewTransform() const {
    // Orthographic look-at: the eye's x and y become the origin and the up
    // vector's direction in the plane becomes screen up.
    return AffineTransform::rotationClockwise(-m_upAngle) * AffineTransform::translation(-m_eye.x, -m_eye.y);
}

void LookAtCamera::apply() {
    // Unbound, the eye and up values are just kept; bindTo applies them later.
    if (!m_target) return;
    const AffineTransform view = getViewTransform();
    m_target->setAdditionalTransform(&view);
}

}  // namespace engine
