#include "engine/node.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "action_manager.h"
#include "child_index.h"
#include "engine/actions.h"
#include "engine/director.h"
#include "engine/draw.h"
#include "engine/event.h"
#include "engine/log.h"
#include "engine/sprite.h"
#include "scheduler.h"

namespace engine {

namespace {
std::uint64_t g_nextOrderOfArrival = 1;
const std::string kUpdateKey = "update";

// A setter given what the node already holds leaves the kept transform as it
// is: the camera, the labels' items and the scrolling tiles set the same
// values again every frame. Compared bit for bit (sameBits), so that a
// change of sign of a zero still counts as a change.

// A picture is left out only when it misses the view by more than this many
// points, so that rounding in the inverse transform never drops a visible edge.
constexpr float kViewMargin = 1.0f;

Rect boundsOf(const AffineTransform& t, const Rect& r) {
    if (t.a == 1.0f && t.b == 0.0f && t.c == 0.0f && t.d == 1.0f) {
        // Moved only (most pictures, the layers under their cameras): the same
        // box up to the sign of a zero, without the products.
        const float x0 = r.getMinX() + t.tx, x1 = r.getMaxX() + t.tx;
        const float y0 = r.getMinY() + t.ty, y1 = r.getMaxY() + t.ty;
        const float minX = std::min(x0, x1), minY = std::min(y0, y1);
        return {minX, minY, std::max(x0, x1) - minX, std::max(y0, y1) - minY};
    }
    const Vec2 corners[4] = {t.apply({r.getMinX(), r.getMinY()}), t.apply({r.getMaxX(), r.getMinY()}),
                             t.apply({r.getMaxX(), r.getMaxY()}), t.apply({r.getMinX(), r.getMaxY()})};
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Vec2& c : corners) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

}  // namespace

// The context's view rectangle as seen from a node's own coordinates, worked
// out when a child first asks (most nodes have no pictures to leave out).
class ViewInNode {
  public:
    ViewInNode(const DrawContext& context, const AffineTransform& nodeToWorld)
        : m_context(context), m_nodeToWorld(nodeToWorld) {}
    const AffineTransform& transform() const { return m_nodeToWorld; }
    // The view in the node's coordinates, or null when there is none to cull against.
    const Rect* rect() {
        if (!m_ready) prepare();
        return m_valid ? &m_view : nullptr;
    }

    // True when the child's picture lies wholly outside the view.
    bool isOutside(const Node& child) {
        if (!m_ready) prepare();
        if (!m_valid) return false;
        return !child.getBoundingBox().intersectsRect(m_view);
    }

  private:
    [[gnu::noinline]] void prepare() {
        m_ready = true;
        const AffineTransform& t = m_nodeToWorld;
        if (!m_context.hasViewRect() || t.a * t.d - t.b * t.c == 0.0f) return;
        const Rect& view = m_context.viewRect();
        const Rect wider(view.getMinX() - kViewMargin, view.getMinY() - kViewMargin,
                         view.size.width + 2.0f * kViewMargin, view.size.height + 2.0f * kViewMargin);
        if (t.a == 1.0f && t.b == 0.0f && t.c == 0.0f && t.d == 1.0f) {
            // Moved only (a layer under its camera): the inverse's corners are
            // the view's less the translation, the same numbers without the products.
            const float minX = wider.getMinX() - t.tx, maxX = wider.getMaxX() - t.tx;
            const float minY = wider.getMinY() - t.ty, maxY = wider.getMaxY() - t.ty;
            m_view = {minX, minY, maxX - minX, maxY - minY};
        } else {
            m_view = boundsOf(t.inverse(), wider);
        }
        m_valid = std::isfinite(m_view.origin.x) && std::isfinite(m_view.origin.y) &&
                  std::isfinite(m_view.size.width) && std::isfinite(m_view.size.height);
    }

    const DrawContext& m_context;
    const AffineTransform& m_nodeToWorld;
    bool m_ready = false;
    bool m_valid = false;
    Rect m_view;
};

namespace {

// A level has thousands of pictures on one layer: the visit asks the memory
// for a child's flags and box this many children before it reads them.
constexpr std::size_t kPrefetchAhead = 8;
// The children listed in view, a dozen or so, are asked for this many ahead.
constexpr std::size_t kPrefetchListed = 4;

// A leaf picture that is hidden or wholly out of view would draw nothing: its
// visit is skipped.
[[gnu::noinline]] void visitOtherChild(Node& child, DrawContext& context, ViewInNode& view,
                                       std::uint8_t opacity, Color3B color) {
    if (!child.isDrawingReported()) context.noteUnkeptDrawing();
    if (child.drawsWithinContentRect() && child.getChildrenCount() == 0) {
        if (!child.isVisible() || view.isOutside(child)) return;
    }
    child.visit(context, view.transform(), opacity, color);
}

// Inlined into the parents' loops: most children are plain pictures, whose
// kept quads are placed here without a call.
[[gnu::always_inline]] inline void visitChild(Node& child, DrawContext& context, ViewInNode& view,
                                              std::uint8_t opacity, Color3B color) {
    if (!child.isPlainSpriteLeaf()) {
        visitOtherChild(child, context, view, opacity, color);
        return;
    }
    if (!child.isVisible() || view.isOutside(child)) return;
    static_cast<Sprite&>(child).placeAsLeaf(context, view.transform(), opacity, color);
}
}  // namespace

// What a subtree's last visit was given and gave: kept by a node with
// children whose drawing, and all it met below, is reported (see
// hasReportedDrawing).
struct Node::KeptDrawing {
    AffineTransform parentTransform;
    std::uint8_t parentOpacity = 0;
    Color3B parentColor;
    bool hasView = false;
    Rect view;
    bool valid = false;
    std::vector<Quad> quads;
};

// What the last visit of a long list's listed children gave, for a visit of
// the same listing: each child either placed its kept quad (a picture from
// the index that had not changed) or was visited. While the index gives the
// same listing, such a picture still meets the view, so until it reports a
// change it would place the same quad again: the loop places it from here
// without looking at the picture's state.
struct Node::KeptListing {
    static constexpr std::uint32_t kVisited = static_cast<std::uint32_t>(-1);
    static constexpr std::uint32_t kDrawsNothing = kVisited - 1;
    bool valid = false;
    unsigned listing = 0;
    std::uint8_t childOpacity = 0;
    Color3B childColor;
    std::size_t drawAt = 0;             // the node's own drawing comes before this listed child
    std::vector<std::uint32_t> places;  // per listed child: its quad in `quads`, or one of the two marks
    std::vector<Quad> quads;            // in the node's coordinates
};

Node::Node() = default;

Node* Node::create() {
    return autoreleased(new Node());
}

Node::~Node() {
    if (m_camera) m_camera->unbind();
    // The director may already be gone at process exit; these are no-ops then.
    Director* director = Director::getInstance();
    director->getActionManager().removeAllActionsFromTarget(this);
    director->getScheduler().unscheduleAll(this);
    director->getEventDispatcher().removeEventListenersForTarget(this);
    for (Node* child : m_children) {
        child->m_parent = nullptr;
        child->m_indexSlot = kNotInParentIndex;
        child->release();
    }
    m_children.clear();
}

void Node::loosenInParent() {
    if (m_parent && m_parent->m_childIndex) m_parent->m_childIndex->moved(*this);
}

void Node::setPosition(Vec2 position) {
    ENGINE_ASSERT(position.isFinite(), "node position must be finite");
    if (!position.isFinite() || sameBits(position, m_position)) return;
    m_position = position;
    markTransformDirty();
}

void Node::setAnchorPoint(Vec2 anchor) {
    if (sameBits(anchor, m_anchorPoint)) return;
    m_anchorPoint = anchor;
    markTransformDirty();
}
void Node::setContentSize(Size size) {
    if (sameBits(size, m_contentSize)) return;
    m_contentSize = size;
    markTransformDirty();
}
void Node::setRotation(float degrees) {
    if (sameBits(degrees, m_rotation)) return;
    m_rotation = degrees;
    markTransformDirty();
}

void Node::setScale(float scale) {
    if (sameBits(scale, m_scaleX) && sameBits(scale, m_scaleY)) return;
    m_scaleX = scale;
    m_scaleY = scale;
    markTransformDirty();
}

void Node::setScaleX(float scale) {
    if (sameBits(scale, m_scaleX)) return;
    m_scaleX = scale;
    markTransformDirty();
}
void Node::setScaleY(float scale) {
    if (sameBits(scale, m_scaleY)) return;
    m_scaleY = scale;
    markTransformDirty();
}
void Node::setIgnoreAnchorPointForPosition(bool ignore) {
    if (ignore == m_ignoreAnchorPointForPosition) return;
    m_ignoreAnchorPointForPosition = ignore;
    markTransformDirty();
}

void Node::setAdditionalTransform(const AffineTransform* transform) {
    const bool has = transform != nullptr;
    const AffineTransform additional = transform ? *transform : AffineTransform::identity();
    if (has == m_hasAdditionalTransform && sameBits(additional, m_additionalTransform)) return;
    m_hasAdditionalTransform = has;
    m_additionalTransform = additional;
    markTransformDirty();
}

void Node::setVisible(bool visible) {
    if (visible == m_visible) return;
    m_visible = visible;
    markDrawingChanged();
}

void Node::setOpacity(std::uint8_t opacity) {
    if (opacity == m_opacity) return;
    m_opacity = opacity;
    markDrawingChanged();
}

void Node::setCascadeOpacityEnabled(bool enabled) {
    if (enabled == m_cascadeOpacity) return;
    m_cascadeOpacity = enabled;
    markDrawingChanged();
}

void Node::setCascadeColorEnabled(bool enabled) {
    if (enabled == m_cascadeColor) return;
    m_cascadeColor = enabled;
    markDrawingChanged();
}

std::uint8_t Node::getDisplayedOpacity() const {
    unsigned value = m_opacity;
    for (const Node* p = m_parent; p && p->m_cascadeOpacity; p = p->m_parent)
        value = value * p->m_opacity / 255u;
    return static_cast<std::uint8_t>(value);
}

void Node::setColor(Color3B color) {
    if (color == m_color) return;
    m_color = color;
    markDrawingChanged();
}

Color3B Node::getDisplayedColor() const {
    unsigned r = m_color.r, g = m_color.g, b = m_color.b;
    for (const Node* p = m_parent; p && p->m_cascadeColor; p = p->m_parent) {
        r = r * p->m_color.r / 255u;
        g = g * p->m_color.g / 255u;
        b = b * p->m_color.b / 255u;
    }
    return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
}

void Node::addChild(Node* child) {
    addChild(child, child ? child->m_localZOrder : 0);
}

void Node::addChild(Node* child, int localZOrder, int tag) {
    if (child) child->m_tag = tag;
    addChild(child, localZOrder);
}

void Node::addChild(Node* child, int localZOrder) {
    ENGINE_ASSERT(child != nullptr, "addChild: child is null");
    ENGINE_ASSERT(child == nullptr || child->m_parent == nullptr, "addChild: child already has a parent");
    ENGINE_ASSERT(child != this, "addChild: a node cannot be its own child");
    if (!child || child->m_parent || child == this) return;
    insertChild(child, localZOrder);
    if (m_running) {
        child->onEnter();
        child->onEnterTransitionDidFinish();
    }
}

void Node::insertChild(Node* child, int localZOrder) {
    child->retain();
    child->m_parent = this;
    // No longer a leaf: its own parent must look at it every time.
    if (isListedInParentIndex()) loosenInParent();
    child->m_localZOrder = localZOrder;
    child->m_orderOfArrival = g_nextOrderOfArrival++;
    m_children.push_back(child);
    m_childrenNeedSort = true;
    markDrawingChanged();
    if (m_childIndex) m_childIndex->added(*child);
}

void Node::setLocalZOrder(int z) {
    if (z == m_localZOrder) return;
    m_localZOrder = z;
    if (m_parent) m_parent->m_childrenNeedSort = true;
    markDrawingChanged();
}

void Node::sortAllChildren() {
    if (!m_childrenNeedSort) return;
    // Arrival numbers are unique, so the order is total and an in-place sort
    // (no scratch buffer to allocate) gives the same list as a stable one.
    std::sort(m_children.begin(), m_children.end(), DrawsBefore());
    m_childrenNeedSort = false;
    if (m_childIndex) m_childIndex->sorted();
}

std::size_t Node::indexOfChild(const Node* child) const {
    // A sorted list is in (z-order, arrival) order: a level's thousands of
    // pictures are found without a walk through all of them.
    if (!m_childrenNeedSort && child && child->m_parent == this) {
        auto it = std::lower_bound(m_children.begin(), m_children.end(), child, DrawsBefore());
        if (it != m_children.end() && *it == child) return static_cast<std::size_t>(it - m_children.begin());
    }
    auto it = std::find(m_children.begin(), m_children.end(), child);
    return static_cast<std::size_t>(it - m_children.begin());
}

void Node::removeChild(Node* child, bool cleanup) {
    const std::size_t index = indexOfChild(child);
    if (index == m_children.size()) return;
    detachChild(index, cleanup);
}

void Node::detachChild(std::size_t index, bool cleanup) {
    Node* child = m_children[index];
    if (child->m_running) child->onExit();
    if (cleanup) child->cleanup();
    // The exit hooks may have changed the list; find the child again.
    if (index >= m_children.size() || m_children[index] != child) index = indexOfChild(child);
    if (index < m_children.size()) m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(index));
    if (m_childIndex) m_childIndex->removed(*child);
    child->m_parent = nullptr;
    markDrawingChanged();
    child->release();
}

void Node::removeChildByTag(int tag, bool cleanup) {
    if (Node* child = getChildByTag(tag)) removeChild(child, cleanup);
}

void Node::removeAllChildrenWithCleanup(bool cleanup) {
    while (!m_children.empty()) detachChild(m_children.size() - 1, cleanup);
}

void Node::removeFromParentAndCleanup(bool cleanup) {
    if (m_parent) m_parent->removeChild(this, cleanup);
}

Node* Node::getChildByTag(int tag) const {
    for (Node* child : m_children) {
        if (child->m_tag == tag) return child;
    }
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    for (Node* child : m_children) {
        if (child->m_name == name) return child;
    }
    return nullptr;
}

void Node::onEnter() {
    m_running = true;
    // Copy: a child's hook may add or remove siblings.
    const std::vector<Node*> children = m_children;
    for (Node* child : children) {
        if (child->m_parent == this && !child->m_running) child->onEnter();
    }
}

void Node::onEnterTransitionDidFinish() {
    const std::vector<Node*> children = m_children;
    for (Node* child : children) {
        if (child->m_parent == this) child->onEnterTransitionDidFinish();
    }
}

void Node::onExit() {
    const std::vector<Node*> children = m_children;
    for (Node* child : children) {
        if (child->m_parent == this && child->m_running) child->onExit();
    }
    m_running = false;
}

void Node::cleanup() {
    stopAllActions();
    unscheduleAllCallbacks();
    Director::getInstance()->getEventDispatcher().removeEventListenersForTarget(this);
    for (Node* child : m_children) child->cleanup();
}

void Node::pause() {
    m_paused = true;
}
void Node::resume() {
    m_paused = false;
}

AffineTransform Node::getNodeToParentTransform() const {
    if (m_transformDirty) refreshTransform();
    return m_localTransform;
}

void Node::refreshTransform() const {
    const Vec2 anchorInPoints(m_anchorPoint.x * m_contentSize.width, m_anchorPoint.y * m_contentSize.height);
    AffineTransform t;
    if (m_rotation == 0.0f && m_scaleX == 1.0f && m_scaleY == 1.0f) {
        // Neither turned nor scaled (most pictures, the layers): the products
        // by one and zero would give the same numbers (up to the sign of a zero).
        const Vec2 origin = m_ignoreAnchorPointForPosition ? m_position + anchorInPoints : m_position;
        t = AffineTransform::translation(origin.x - anchorInPoints.x, origin.y - anchorInPoints.y);
    } else {
        // Rotation and scale turn about the anchor point, which sits at the position.
        t = AffineTransform::translation(m_position.x, m_position.y);
        if (m_ignoreAnchorPointForPosition)
            t = t * AffineTransform::translation(anchorInPoints.x, anchorInPoints.y);
        t = t * AffineTransform::rotationClockwise(m_rotation) *
            AffineTransform::scaling(m_scaleX, m_scaleY) *
            AffineTransform::translation(-anchorInPoints.x, -anchorInPoints.y);
    }
    if (m_hasAdditionalTransform) t = t * m_additionalTransform;
    m_localTransform = t;
    m_boundsInParent = boundsOf(t, {0.0f, 0.0f, m_contentSize.width, m_contentSize.height});
    m_transformDirty = false;
}

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform t = getNodeToParentTransform();
    for (const Node* p = m_parent; p; p = p->m_parent) t = p->getNodeToParentTransform() * t;
    return t;
}

AffineTransform Node::getWorldToNodeTransform() const {
    return getNodeToWorldTransform().inverse();
}

Vec2 Node::convertToNodeSpace(Vec2 worldPoint) const {
    return getWorldToNodeTransform().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(Vec2 nodePoint) const {
    return getNodeToWorldTransform().apply(nodePoint);
}

Action* Node::runAction(Action* action) {
    ENGINE_ASSERT(action != nullptr, "runAction: action is null");
    Director::getInstance()->getActionManager().addAction(action, this);
    return action;
}

void Node::stopAllActions() {
    Director::getInstance()->getActionManager().removeAllActionsFromTarget(this);
}
void Node::stopAction(Action* action) {
    Director::getInstance()->getActionManager().removeAction(action);
}
void Node::stopActionByTag(int tag) {
    Director::getInstance()->getActionManager().removeActionByTag(tag, this);
}

Action* Node::getActionByTag(int tag) const {
    return Director::getInstance()->getActionManager().getActionByTag(tag, this);
}

std::size_t Node::getNumberOfRunningActions() const {
    return Director::getInstance()->getActionManager().getNumberOfRunningActionsInTarget(this);
}

void Node::schedule(std::function<void(float)> callback, const std::string& key) {
    Director::getInstance()->getScheduler().schedule(this, key, std::move(callback));
}

void Node::unschedule(const std::string& key) {
    Director::getInstance()->getScheduler().unschedule(this, key);
}

bool Node::isScheduled(const std::string& key) const {
    return Director::getInstance()->getScheduler().isScheduled(this, key);
}

void Node::unscheduleAllCallbacks() {
    Director::getInstance()->getScheduler().unscheduleAll(this);
}

void Node::scheduleUpdate() {
    schedule([this](float dt) { update(dt); }, kUpdateKey);
}

void Node::unscheduleUpdate() {
    unschedule(kUpdateKey);
}

void Node::update(float) {}

bool Node::hasReportedDrawing() const {
    return typeid(*this) == typeid(Node);
}

void Node::visit(DrawContext& context, const AffineTransform& parentTransform, std::uint8_t parentOpacity,
                 Color3B parentColor) {
    if (!m_visible) return;
    if (m_children.empty()) {
        // A leaf draws itself only: no children to sort, cull or keep.
        draw(context, parentTransform * getNodeToParentTransform(), scaledOpacity(m_opacity, parentOpacity),
             tintedColor(m_color, parentColor));
        return;
    }
    // A HUD or a menu stays as it is for most frames: its quads are kept
    // and given again while nothing in it changes and it is given the same
    // transform, opacity, colour and view.
    if (!context.isReuseAllowed() || !isDrawingReported()) {
        visitTree(context, parentTransform, parentOpacity, parentColor);
        return;
    }
    if (!m_drawingChanged && giveKeptDrawing(context, parentTransform, parentOpacity, parentColor)) return;
    // Kept only once it has stayed the same for two visits: what changes every frame costs no copies.
    const bool steady = !m_drawingChanged;
    m_drawingChanged = false;  // a change made during the visit marks it again
    std::vector<Quad>& quads = context.list().quads;
    const std::size_t first = quads.size();
    const unsigned unkeptBefore = context.unkeptDrawings();
    visitTree(context, parentTransform, parentOpacity, parentColor);
    if (m_keptDrawing) m_keptDrawing->valid = false;
    if (!steady || m_drawingChanged || context.unkeptDrawings() != unkeptBefore) return;
    if (!m_keptDrawing) m_keptDrawing = std::make_unique<KeptDrawing>();
    KeptDrawing& kept = *m_keptDrawing;
    kept.parentTransform = parentTransform;
    kept.parentOpacity = parentOpacity;
    kept.parentColor = parentColor;
    kept.hasView = context.hasViewRect();
    kept.view = context.viewRect();
    kept.quads.assign(quads.begin() + static_cast<std::ptrdiff_t>(first), quads.end());
    kept.valid = true;
}

bool Node::giveKeptDrawing(DrawContext& context, const AffineTransform& parentTransform,
                           std::uint8_t parentOpacity, Color3B parentColor) const {
    if (!m_keptDrawing || !m_keptDrawing->valid) return false;
    const KeptDrawing& kept = *m_keptDrawing;
    if (!sameBits(kept.parentTransform, parentTransform) || kept.parentOpacity != parentOpacity ||
        !(kept.parentColor == parentColor) || kept.hasView != context.hasViewRect())
        return false;
    if (kept.hasView && !sameBits(kept.view, context.viewRect())) return false;
    context.addQuads(kept.quads);
    return true;
}

void Node::visitTree(DrawContext& context, const AffineTransform& parentTransform, std::uint8_t parentOpacity,
                     Color3B parentColor) {
    sortAllChildren();
    const AffineTransform transform = parentTransform * getNodeToParentTransform();
    const std::uint8_t opacity = scaledOpacity(m_opacity, parentOpacity);
    const Color3B color = tintedColor(m_color, parentColor);
    const std::uint8_t childOpacity = m_cascadeOpacity ? opacity : 255;
    const Color3B childColor = m_cascadeColor ? color : Color3B::kWhite;

    ViewInNode view(context, transform);
    if (m_children.size() >= ChildIndex::kWorthwhileChildren) {
        if (const Rect* inView = view.rect()) {
            if (!m_childIndex) m_childIndex = std::make_unique<ChildIndex>();
            visitListed(m_childIndex->childrenToVisit(m_children, *inView), context, view, opacity, color,
                        childOpacity, childColor);
            return;
        }
    }
    std::size_t i = 0;
    for (; i < m_children.size() && m_children[i]->m_localZOrder < 0; ++i) {
        prefetchChild(i + kPrefetchAhead);
        visitChild(*m_children[i], context, view, childOpacity, childColor);
    }
    draw(context, transform, opacity, color);
    for (; i < m_children.size(); ++i) {
        prefetchChild(i + kPrefetchAhead);
        visitChild(*m_children[i], context, view, childOpacity, childColor);
    }
}

// The listed children and this node's own drawing, in drawing order. Should
// a child's visit change the child list, the rest is taken from the list itself.
void Node::visitListed(const std::vector<Node*>& listed, DrawContext& context, ViewInNode& view,
                       std::uint8_t opacity, Color3B color, std::uint8_t childOpacity, Color3B childColor) {
    const AffineTransform& transform = view.transform();
    const unsigned changes = m_childIndex->changes();
    // A full walk keeps nothing and takes nothing kept.
    KeptListing* kept = nullptr;
    bool fromKept = false;
    if (context.isReuseAllowed()) {
        if (!m_keptListing) m_keptListing = std::make_unique<KeptListing>();
        kept = m_keptListing.get();
        fromKept = kept->valid && kept->listing == m_childIndex->listings() &&
                   kept->childOpacity == childOpacity && kept->childColor == childColor &&
                   kept->places.size() == listed.size();
        if (!fromKept) {
            kept->listing = m_childIndex->listings();
            kept->childOpacity = childOpacity;
            kept->childColor = childColor;
            kept->drawAt = listed.size();
            kept->places.clear();
            kept->quads.clear();
        }
        // Valid again only once a whole pass has gone by as it was kept, or has been kept.
        kept->valid = false;
    }
    bool drawn = false;
    bool whole = true;  // no kept picture was found changed
    // Kept quads met in a row, placed together: [runFrom, runTo) of kept->quads.
    std::uint32_t runFrom = 0, runTo = 0;
    const auto placeRun = [&] {
        if (runTo != runFrom) context.addQuads(kept->quads.data() + runFrom, runTo - runFrom, transform);
        runFrom = runTo;
    };
    for (std::size_t k = 0; k < listed.size(); ++k) {
        if (k + kPrefetchListed < listed.size()) __builtin_prefetch(listed[k + kPrefetchListed]);
        Node* child = listed[k];
        if (fromKept) {
            if (!drawn && k == kept->drawAt) {
                placeRun();
                draw(context, transform, opacity, color);
                drawn = true;
            }
            const std::uint32_t place = kept->places[k];
            if (place != KeptListing::kVisited) {
                if (!child->m_drawingChanged) {
                    if (place == KeptListing::kDrawsNothing) continue;
                    if (place != runTo) {
                        placeRun();
                        runFrom = place;
                    }
                    runTo = place + 1;
                    continue;
                }
                whole = false;  // changed since: visited, and the listing is kept afresh next time
            }
            placeRun();
            visitChild(*child, context, view, childOpacity, childColor);
        } else {
            if (!drawn && child->m_localZOrder >= 0) {
                draw(context, transform, opacity, color);
                drawn = true;
                if (kept) kept->drawAt = k;
            }
            visitChild(*child, context, view, childOpacity, childColor);
            if (kept)
                kept->places.push_back(keptPlaceOf(*child, view, childOpacity, childColor, kept->quads));
        }
        if (m_childIndex->changes() == changes) continue;
        const DrawOrder order = child->drawOrder();
        for (std::size_t i = 0; i < m_children.size(); ++i) {
            Node* next = m_children[i];
            if (!(order < next->drawOrder())) continue;
            if (!drawn && next->m_localZOrder >= 0) {
                draw(context, transform, opacity, color);
                drawn = true;
            }
            visitChild(*next, context, view, childOpacity, childColor);
        }
        break;
    }
    if (fromKept) placeRun();
    if (!drawn) draw(context, transform, opacity, color);
    // A list changed meanwhile is listed afresh next time.
    if (kept) kept->valid = whole && m_childIndex->changes() == changes;
}

// How the next visit of the same listing may place a child just visited:
// its kept quad, while it reports no change, or nothing at all when it is
// hidden; any other child is visited.
std::uint32_t Node::keptPlaceOf(const Node& child, ViewInNode& view, std::uint8_t childOpacity,
                                Color3B childColor, std::vector<Quad>& quads) {
    if (!child.isPlainSpriteLeaf() || !child.isListedInParentIndex() || child.m_drawingChanged)
        return KeptListing::kVisited;
    if (!child.isVisible()) return KeptListing::kDrawsNothing;
    if (view.isOutside(child)) return KeptListing::kVisited;
    const Quad* quad = nullptr;
    if (!static_cast<const Sprite&>(child).keptQuadFor(childOpacity, childColor, quad))
        return KeptListing::kVisited;
    if (!quad) return KeptListing::kDrawsNothing;
    quads.push_back(*quad);
    return static_cast<std::uint32_t>(quads.size() - 1);
}

void Node::draw(DrawContext&, const AffineTransform&, std::uint8_t, Color3B) {}

}  // namespace engine
