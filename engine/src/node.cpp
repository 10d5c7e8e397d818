#include "engine/node.h"

#include <algorithm>

#include "action_manager.h"
#include "engine/actions.h"
#include "engine/director.h"
#include "engine/draw.h"
#include "engine/event.h"
#include "engine/log.h"
#include "scheduler.h"

namespace engine {

namespace {
std::uint64_t g_nextOrderOfArrival = 1;
const std::string kUpdateKey = "update";
}  // namespace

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
        child->release();
    }
    m_children.clear();
}

void Node::setPosition(Vec2 position) {
    ENGINE_ASSERT(position.isFinite(), "node position must be finite");
    if (position.isFinite()) m_position = position;
}

void Node::setAnchorPoint(Vec2 anchor) {
    m_anchorPoint = anchor;
}
void Node::setContentSize(Size size) {
    m_contentSize = size;
}
void Node::setRotation(float degrees) {
    m_rotation = degrees;
}

void Node::setScale(float scale) {
    m_scaleX = scale;
    m_scaleY = scale;
}

void Node::setScaleX(float scale) {
    m_scaleX = scale;
}
void Node::setScaleY(float scale) {
    m_scaleY = scale;
}
void Node::setIgnoreAnchorPointForPosition(bool ignore) {
    m_ignoreAnchorPointForPosition = ignore;
}

void Node::setAdditionalTransform(const AffineTransform* transform) {
    m_hasAdditionalTransform = transform != nullptr;
    m_additionalTransform = transform ? *transform : AffineTransform::identity();
}

Rect Node::getBoundingBox() const {
    const AffineTransform t = getNodeToParentTransform();
    const Vec2 corners[4] = {t.apply({0.0f, 0.0f}), t.apply({m_contentSize.width, 0.0f}),
                             t.apply({m_contentSize.width, m_contentSize.height}),
                             t.apply({0.0f, m_contentSize.height})};
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Vec2& c : corners) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

void Node::setOpacity(std::uint8_t opacity) {
    m_opacity = opacity;
}

std::uint8_t Node::getDisplayedOpacity() const {
    unsigned value = m_opacity;
    for (const Node* p = m_parent; p && p->m_cascadeOpacity; p = p->m_parent)
        value = value * p->m_opacity / 255u;
    return static_cast<std::uint8_t>(value);
}

void Node::setColor(Color3B color) {
    m_color = color;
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
    child->m_localZOrder = localZOrder;
    child->m_orderOfArrival = g_nextOrderOfArrival++;
    m_children.push_back(child);
    m_childrenNeedSort = true;
}

void Node::setLocalZOrder(int z) {
    if (z == m_localZOrder) return;
    m_localZOrder = z;
    if (m_parent) m_parent->m_childrenNeedSort = true;
}

void Node::sortAllChildren() {
    if (!m_childrenNeedSort) return;
    std::stable_sort(m_children.begin(), m_children.end(), [](const Node* a, const Node* b) {
        if (a->m_localZOrder != b->m_localZOrder) return a->m_localZOrder < b->m_localZOrder;
        return a->m_orderOfArrival < b->m_orderOfArrival;
    });
    m_childrenNeedSort = false;
}

void Node::removeChild(Node* child, bool cleanup) {
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end()) return;
    detachChild(static_cast<std::size_t>(it - m_children.begin()), cleanup);
}

void Node::detachChild(std::size_t index, bool cleanup) {
    Node* child = m_children[index];
    if (child->m_running) child->onExit();
    if (cleanup) child->cleanup();
    // The exit hooks may have changed the list; find the child again.
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it != m_children.end()) m_children.erase(it);
    child->m_parent = nullptr;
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
    const Vec2 anchorInPoints(m_anchorPoint.x * m_contentSize.width, m_anchorPoint.y * m_contentSize.height);
    // Rotation and scale turn about the anchor point, which sits at the position.
    AffineTransform t = AffineTransform::translation(m_position.x, m_position.y);
    if (m_ignoreAnchorPointForPosition)
        t = t * AffineTransform::translation(anchorInPoints.x, anchorInPoints.y);
    t = t * AffineTransform::rotationClockwise(m_rotation) * AffineTransform::scaling(m_scaleX, m_scaleY) *
        AffineTransform::translation(-anchorInPoints.x, -anchorInPoints.y);
    if (m_hasAdditionalTransform) t = t * m_additionalTransform;
    return t;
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

void Node::visit(DrawContext& context, const AffineTransform& parentTransform, std::uint8_t parentOpacity,
                 Color3B parentColor) {
    if (!m_visible) return;
    sortAllChildren();
    const AffineTransform transform = parentTransform * getNodeToParentTransform();
    const auto opacity = static_cast<std::uint8_t>(unsigned{m_opacity} * parentOpacity / 255u);
    const Color3B color{static_cast<std::uint8_t>(unsigned{m_color.r} * parentColor.r / 255u),
                        static_cast<std::uint8_t>(unsigned{m_color.g} * parentColor.g / 255u),
                        static_cast<std::uint8_t>(unsigned{m_color.b} * parentColor.b / 255u)};
    const std::uint8_t childOpacity = m_cascadeOpacity ? opacity : 255;
    const Color3B childColor = m_cascadeColor ? color : Color3B::kWhite;

    std::size_t i = 0;
    for (; i < m_children.size() && m_children[i]->m_localZOrder < 0; ++i) {
        m_children[i]->visit(context, transform, childOpacity, childColor);
    }
    draw(context, transform, opacity, color);
    for (; i < m_children.size(); ++i) m_children[i]->visit(context, transform, childOpacity, childColor);
}

void Node::draw(DrawContext&, const AffineTransform&, std::uint8_t, Color3B) {}

}  // namespace engine
