// Node: the scene graph's element, and everything a node can be asked to do.
//
// A node has a transform (position, anchor point, content size, rotation in
// degrees clockwise, scale), a colour and opacity, a tag, a local z-order and
// children, which it owns. Its actions, scheduled callbacks and event
// listeners are active only while it is in the running scene and not paused;
// pause() affects the node itself only, not its children. Not a physics body
// or a game object: game classes own nodes, or derive from them.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base.h"
#include "engine/geometry.h"

namespace engine {

class Action;
class ChildIndex;
class DrawContext;
class LookAtCamera;
class ViewInNode;
struct Quad;

class Node : public Ref {
  public:
    static constexpr int kInvalidTag = -1;

    static Node* create();
    ~Node() override;

    // Transform.
    virtual void setPosition(Vec2 position);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    const Vec2& getPosition() const { return m_position; }
    void setPositionX(float x) { setPosition(Vec2(x, m_position.y)); }
    void setPositionY(float y) { setPosition(Vec2(m_position.x, y)); }
    float getPositionX() const { return m_position.x; }
    float getPositionY() const { return m_position.y; }
    void setAnchorPoint(Vec2 anchor);
    const Vec2& getAnchorPoint() const { return m_anchorPoint; }
    virtual void setContentSize(Size size);
    const Size& getContentSize() const { return m_contentSize; }
    // Degrees, clockwise.
    void setRotation(float degrees);
    float getRotation() const { return m_rotation; }
    void setScale(float scale);
    void setScaleX(float scale);
    void setScaleY(float scale);
    float getScale() const { return m_scaleX; }
    float getScaleX() const { return m_scaleX; }
    float getScaleY() const { return m_scaleY; }
    // Layers and scenes place their origin at their position, whatever the anchor.
    void setIgnoreAnchorPointForPosition(bool ignore);
    bool isIgnoreAnchorPointForPosition() const { return m_ignoreAnchorPointForPosition; }
    // An extra transform applied to what this node draws (used by the look-at camera).
    void setAdditionalTransform(const AffineTransform* transform);
    // The node's box in its parent's coordinates.
    Rect getBoundingBox() const {
        if (m_transformDirty) refreshTransform();
        return m_boundsInParent;
    }

    // Appearance.
    virtual void setVisible(bool visible);
    bool isVisible() const { return m_visible; }
    virtual void setOpacity(std::uint8_t opacity);
    std::uint8_t getOpacity() const { return m_opacity; }
    std::uint8_t getDisplayedOpacity() const;
    virtual void setColor(Color3B color);
    const Color3B& getColor() const { return m_color; }
    Color3B getDisplayedColor() const;
    // When on, children multiply their opacity (or colour) by this node's.
    void setCascadeOpacityEnabled(bool enabled);
    bool isCascadeOpacityEnabled() const { return m_cascadeOpacity; }
    void setCascadeColorEnabled(bool enabled);
    bool isCascadeColorEnabled() const { return m_cascadeColor; }

    // Identity.
    void setTag(int tag) { m_tag = tag; }
    int getTag() const { return m_tag; }
    void setName(const std::string& name) { m_name = name; }
    const std::string& getName() const { return m_name; }
    // Class name reported in traces ("MenuLayer"); "Node" unless a class says otherwise.
    virtual const char* getClassName() const { return "Node"; }

    // Children. Among equal z-orders, the child added first is drawn first.
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child, int localZOrder, int tag);
    void setLocalZOrder(int z);
    int getLocalZOrder() const { return m_localZOrder; }
    // Cleanup stops the removed node's actions, callbacks and listeners.
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    void removeAllChildren() { removeAllChildrenWithCleanup(true); }
    void removeFromParent() { removeFromParentAndCleanup(true); }
    void removeFromParentAndCleanup(bool cleanup);
    Node* getChildByTag(int tag) const;
    Node* getChildByName(const std::string& name) const;
    // In drawing order once sorted (sortAllChildren); in adding order otherwise.
    const std::vector<Node*>& getChildren() const { return m_children; }
    std::size_t getChildrenCount() const { return m_children.size(); }
    Node* getParent() const { return m_parent; }
    void sortAllChildren();

    // Life in the running scene.
    bool isRunning() const { return m_running; }
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExit();
    // Stops actions, callbacks and listeners of this node and its children.
    virtual void cleanup();

    // Its own callbacks, actions and listeners only, not the children's.
    void pause();
    void resume();
    bool isPaused() const { return m_paused; }
    // Running and not paused: what actions, callbacks and listeners ask.
    bool isActive() const { return m_running && !m_paused; }

    // Coordinates.
    AffineTransform getNodeToParentTransform() const;
    AffineTransform getNodeToWorldTransform() const;
    AffineTransform getWorldToNodeTransform() const;
    Vec2 convertToNodeSpace(Vec2 worldPoint) const;
    Vec2 convertToWorldSpace(Vec2 nodePoint) const;

    // Actions (see actions.h). A node that is not running keeps them until it enters.
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    Action* getActionByTag(int tag) const;
    std::size_t getNumberOfRunningActions() const;

    // Per-frame callbacks, by key; scheduling again under the same key replaces it.
    void schedule(std::function<void(float)> callback, const std::string& key);
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;
    void unscheduleAllCallbacks();
    // Calls update(dt) every frame.
    void scheduleUpdate();
    void unscheduleUpdate();
    virtual void update(float dt);

    // Drawing: visit walks the tree (negative z first, then the node, then the
    // rest); draw appends this node's own quads.
    virtual void visit(DrawContext& context, const AffineTransform& parentTransform,
                       std::uint8_t parentOpacity, Color3B parentColor);
    virtual void draw(DrawContext& context, const AffineTransform& transform, std::uint8_t opacity,
                      Color3B color);
    // A node without children whose drawing lies within its content rectangle
    // (a sprite) is skipped by its parent's visit while wholly out of view.
    bool drawsWithinContentRect() const { return m_drawsWithinContentRect; }
    // hasReportedDrawing(), asked once.
    bool isDrawingReported() const {
        if (m_reportsDrawing < 0) m_reportsDrawing = hasReportedDrawing() ? 1 : 0;
        return m_reportsDrawing != 0;
    }
    // A plain sprite (of class Sprite itself, not a subclass) without
    // children, once visited: its parent's visit places the quad it keeps
    // without calling it (Sprite::placeAsLeaf).
    bool isPlainSpriteLeaf() const { return m_plainSprite && m_children.empty(); }

  protected:
    Node();
    // Set by Sprite on its first visit when it is of class Sprite itself.
    void setPlainSprite() { m_plainSprite = true; }
    bool isDrawingChanged() const { return m_drawingChanged; }
    // True when what this node draws follows only from state whose setters
    // call markDrawingChanged (Node's own do). A subtree of such nodes that
    // has not changed since its last visit gives its last quads again
    // instead of being walked. Each engine class answers for its own class
    // only (a subclass drawing from state of its own is not asked to report
    // it): a subclass that reports every change may say so too.
    virtual bool hasReportedDrawing() const;
    // To be called by a setter of state that changes what the node draws.
    void markDrawingChanged() {
        for (Node* node = this; node; node = node->m_parent) node->m_drawingChanged = true;
    }
    // For a leaf that keeps its own drawing (a sprite): whether a change was
    // marked since the last time it asked.
    bool takeDrawingChanged() {
        const bool changed = m_drawingChanged;
        m_drawingChanged = false;
        return changed;
    }
    // For classes whose draw stays inside the content rectangle and whose
    // visit is Node's own; a subclass drawing elsewhere must switch it off.
    void setDrawsWithinContentRect(bool within) {
        m_drawsWithinContentRect = within;
        markDrawingChanged();
        if (isListedInParentIndex()) loosenInParent();
    }
    void insertChild(Node* child, int localZOrder);
    void detachChild(std::size_t index, bool cleanup);
    void prefetchChild(std::size_t index) const {
        if (index < m_children.size()) __builtin_prefetch(m_children[index]);
    }
    // Where the child is in the list, or the list's size when it is not there.
    std::size_t indexOfChild(const Node* child) const;

  private:
    void refreshTransform() const;
    void markTransformDirty() {
        m_transformDirty = true;
        markDrawingChanged();
        if (isListedInParentIndex()) loosenInParent();
    }
    // Where a node comes among its siblings: by z-order, then by arrival
    // (unique, so the order is total).
    struct DrawOrder {
        int z;
        std::uint64_t arrival;
        auto operator<=>(const DrawOrder&) const = default;
    };
    DrawOrder drawOrder() const { return {m_localZOrder, m_orderOfArrival}; }
    // A type, not a function, so that the sorts inline it.
    struct DrawsBefore {
        bool operator()(const Node* a, const Node* b) const { return a->drawOrder() < b->drawOrder(); }
    };

    // A long child list keeps its leaf pictures in an index by height
    // (child_index.h), so the visit finds those in view without looking at the others.
    friend class ChildIndex;
    static constexpr std::size_t kNotInParentIndex = static_cast<std::size_t>(-1);
    static constexpr std::size_t kMovedInParentIndex = kNotInParentIndex - 1;
    bool isListedInParentIndex() const { return m_indexSlot < kMovedInParentIndex; }
    void loosenInParent();
    // The visit proper: children with negative z, the node, the others.
    void visitTree(DrawContext& context, const AffineTransform& parentTransform, std::uint8_t parentOpacity,
                   Color3B parentColor);
    // Gives the quads kept by the last visit when nothing has changed since; false when it cannot.
    bool giveKeptDrawing(DrawContext& context, const AffineTransform& parentTransform,
                         std::uint8_t parentOpacity, Color3B parentColor) const;
    // `view`: the visible area in this node's coordinates, and its transform.
    void visitListed(const std::vector<Node*>& listed, DrawContext& context, ViewInNode& view,
                     std::uint8_t opacity, Color3B color, std::uint8_t childOpacity, Color3B childColor);
    static std::uint32_t keptPlaceOf(const Node& child, ViewInNode& view, std::uint8_t childOpacity,
                                     Color3B childColor, std::vector<Quad>& quads);

    // Read by the parent's visit for every child, so kept together: the
    // flags it looks at, the node-to-parent transform and the box it gives,
    // worked out again after a change.
    mutable bool m_transformDirty = true;
    bool m_drawsWithinContentRect = false;
    bool m_visible = true;
    bool m_plainSprite = false;
    // Something this node or one below it draws has changed since this node's last visit.
    bool m_drawingChanged = true;
    mutable Rect m_boundsInParent;
    std::vector<Node*> m_children;  // owned: one reference each
    mutable AffineTransform m_localTransform;

    Vec2 m_position;
    Vec2 m_anchorPoint;
    Size m_contentSize;
    float m_rotation = 0.0f;
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    bool m_ignoreAnchorPointForPosition = false;
    bool m_hasAdditionalTransform = false;
    AffineTransform m_additionalTransform;

    std::uint8_t m_opacity = 255;
    Color3B m_color = Color3B::kWhite;
    bool m_cascadeOpacity = false;
    bool m_cascadeColor = false;

    int m_tag = kInvalidTag;
    std::string m_name;
    int m_localZOrder = 0;
    std::uint64_t m_orderOfArrival = 0;
    bool m_childrenNeedSort = false;

    Node* m_parent = nullptr;
    bool m_running = false;
    bool m_paused = false;

    std::unique_ptr<ChildIndex> m_childIndex;   // made by the first visit of a long list
    mutable std::int8_t m_reportsDrawing = -1;  // hasReportedDrawing(), asked once; -1 not yet
    struct KeptDrawing;
    std::unique_ptr<KeptDrawing> m_keptDrawing;  // the quads of the last visit and what it was given
    struct KeptListing;
    std::unique_ptr<KeptListing> m_keptListing;  // a long list's pictures that stood still, by visitListed
    // Where the parent's child index lists this node: an entry, or one of the
    // two marks above. Kept by that index; cleared when the node leaves the list.
    std::size_t m_indexSlot = kNotInParentIndex;

    friend class LookAtCamera;
    LookAtCamera* m_camera = nullptr;  // not owned; the camera clears it when it goes
};

}  // namespace engine
