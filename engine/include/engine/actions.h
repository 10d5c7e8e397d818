// Actions: changes of a node spread over time, run by the director's frame.
//
// An action is run on a node (Node::runAction) and advances by each frame's
// dt while the node is active. Time carries across frame boundaries exactly:
// in a sequence, what one action does not use of a frame goes to the next.
// Also the look-at camera, which is bound to a node rather than run. Not
// tweening of arbitrary values: only the transforms the game uses.
#pragma once

#include <functional>
#include <vector>

#include "engine/base.h"
#include "engine/geometry.h"

namespace engine {

class Node;

class Action : public Ref {
  public:
    static constexpr int kInvalidTag = -1;

    // Called once when run on a node; records the start state.
    virtual void startWithTarget(Node* target);
    // Advances by dt seconds; returns the part of dt not used once done.
    virtual float step(float dt) = 0;
    virtual bool isDone() const = 0;
    // Called when the action is removed (done or stopped).
    virtual void stop();
    // A fresh copy, not started (sequences reuse their children through copies).
    virtual Action* clone() const = 0;

    Node* getTarget() const { return m_target; }
    void setTag(int tag) { m_tag = tag; }
    int getTag() const { return m_tag; }
    virtual float getDuration() const { return 0.0f; }

  protected:
    Action() = default;
    Node* m_target = nullptr;  // not owned; cleared when the node stops its actions

  private:
    int m_tag = kInvalidTag;
};

// An action that takes a fixed time; update(t) gets the progress 0..1.
class ActionInterval : public Action {
  public:
    float step(float dt) override;
    bool isDone() const override { return m_done; }
    void startWithTarget(Node* target) override;
    float getDuration() const override { return m_duration; }
    float getElapsed() const { return m_elapsed; }
    virtual void update(float progress) = 0;

  protected:
    explicit ActionInterval(float duration);
    float m_duration;
    float m_elapsed = 0.0f;
    bool m_done = false;
    bool m_started = false;
};

class MoveTo : public ActionInterval {
  public:
    static MoveTo* create(float duration, Vec2 position);
    void startWithTarget(Node* target) override;
    void update(float progress) override;
    Action* clone() const override { return create(m_duration, m_end); }

  private:
    MoveTo(float duration, Vec2 position) : ActionInterval(duration), m_end(position) {}
    Vec2 m_start;
    Vec2 m_end;
};

class MoveBy : public ActionInterval {
  public:
    static MoveBy* create(float duration, Vec2 delta);
    void startWithTarget(Node* target) override;
    void update(float progress) override;
    Action* clone() const override { return create(m_duration, m_delta); }

  private:
    MoveBy(float duration, Vec2 delta) : ActionInterval(duration), m_delta(delta) {}
    Vec2 m_start;
    Vec2 m_delta;
};

// Turns the shorter way round to the given angle (degrees, clockwise).
class RotateTo : public ActionInterval {
  public:
    static RotateTo* create(float duration, float degrees);
    void startWithTarget(Node* target) override;
    void update(float progress) override;
    Action* clone() const override { return create(m_duration, m_end); }

  private:
    RotateTo(float duration, float degrees) : ActionInterval(duration), m_end(degrees) {}
    float m_start = 0.0f;
    float m_delta = 0.0f;
    float m_end;
};

class ScaleTo : public ActionInterval {
  public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    void startWithTarget(Node* target) override;
    void update(float progress) override;
    Action* clone() const override { return create(m_duration, m_endX, m_endY); }

  private:
    ScaleTo(float duration, float sx, float sy) : ActionInterval(duration), m_endX(sx), m_endY(sy) {}
    float m_startX = 1.0f, m_startY = 1.0f;
    float m_endX, m_endY;
};

// Shows and hides the node `blinks` times over the duration; restores visibility after.
class Blink : public ActionInterval {
  public:
    static Blink* create(float duration, int blinks);
    void startWithTarget(Node* target) override;
    void update(float progress) override;
    void stop() override;
    Action* clone() const override { return create(m_duration, m_blinks); }

  private:
    Blink(float duration, int blinks) : ActionInterval(duration), m_blinks(blinks) {}
    int m_blinks;
    bool m_originalVisible = true;
};

class DelayTime : public ActionInterval {
  public:
    static DelayTime* create(float duration);
    void update(float) override {}
    Action* clone() const override { return create(m_duration); }

  private:
    explicit DelayTime(float duration) : ActionInterval(duration) {}
};

// Calls a function once, at the moment it is reached.
class CallFunc : public Action {
  public:
    static CallFunc* create(std::function<void()> function);
    float step(float dt) override;
    bool isDone() const override { return m_done; }
    Action* clone() const override { return create(m_function); }

  private:
    explicit CallFunc(std::function<void()> function) : m_function(std::move(function)) {}
    std::function<void()> m_function;
    bool m_done = false;
};

// Runs its actions one after the other, handing leftover time on.
class Sequence : public Action {
  public:
    static Sequence* create(std::vector<Action*> actions);
    template <typename... A>
    static Sequence* create(A*... actions) {
        return create(std::vector<Action*>{actions...});
    }
    void startWithTarget(Node* target) override;
    float step(float dt) override;
    bool isDone() const override { return m_current >= m_actions.size(); }
    void stop() override;
    Action* clone() const override;
    float getDuration() const override;

  private:
    explicit Sequence(std::vector<Action*> actions);
    std::vector<RefPtr<Action>> m_actions;
    std::size_t m_current = 0;
};

// A look-at view bound to a node: shifts (and turns) everything the node draws
// as seen from the eye towards the centre, with up pointing up on screen. It is
// bound, not run; setting eye, centre or up takes effect at once.
class LookAtCamera : public Ref {
  public:
    static LookAtCamera* create();
    ~LookAtCamera() override;

    void bindTo(Node* target);
    void unbind();
    void setEye(Vec3 eye);
    void setCenter(Vec3 center);
    void setUp(Vec3 up);
    const Vec3& getEye() const { return m_eye; }
    const Vec3& getCenter() const { return m_center; }
    const Vec3& getUp() const { return m_up; }
    AffineTransform getViewTransform() const;

  private:
    LookAtCamera() = default;
    void apply();
    static float angleOf(Vec3 up);

    Node* m_target = nullptr;  // not owned
    Vec3 m_eye{0.0f, 0.0f, 1.0f};
    Vec3 m_center{0.0f, 0.0f, 0.0f};
    Vec3 m_up{0.0f, 1.0f, 0.0f};
    float m_upAngle = angleOf(m_up);  // worked out when the up vector changes
};

}  // namespace engine
