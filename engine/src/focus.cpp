#include "engine/focus.h"

#include <algorithm>
#include <cmath>

#include "engine/director.h"
#include "engine/draw.h"
#include "engine/event.h"
#include "engine/menu.h"
#include "engine/scene.h"

namespace engine {

namespace {
// The highlight: a light frame with a dark rim, a little outside the button.
constexpr float kFramePadding = 6.0f;
constexpr float kFrameWidth = 5.0f;
constexpr float kRimWidth = 3.0f;
constexpr Color4B kFrameColor{255, 214, 72, 255};
constexpr Color4B kRimColor{40, 24, 8, 170};
// Sideways distance counts this much more than distance along the arrow.
constexpr float kSidewaysWeight = 2.0f;
// Less than this along the arrow is not in its direction, nor less than this
// share of the distance sideways.
constexpr float kDirectionSlack = 1.0f;
constexpr float kConeSlope = 0.25f;

// The node's place in the drawing order: its index among its siblings at each
// level from the scene down. Compared as sequences, earlier is drawn first.
std::vector<std::size_t> drawingPath(Node* node) {
    std::vector<std::size_t> path;
    for (Node* child = node; child->getParent(); child = child->getParent()) {
        Node* parent = child->getParent();
        parent->sortAllChildren();
        const auto& siblings = parent->getChildren();
        path.push_back(
            static_cast<std::size_t>(std::find(siblings.begin(), siblings.end(), child) - siblings.begin()));
    }
    std::reverse(path.begin(), path.end());
    return path;
}

// In the running scene and every ancestor shown.
bool isOnScreen(const Node* node) {
    const Scene* running = Director::getInstance()->getRunningScene();
    for (; node; node = node->getParent()) {
        if (!node->isVisible()) return false;
        if (node == running) return true;
    }
    return false;
}

Vec2 centreOf(const MenuItem* item) {
    const Size size = item->getContentSize();
    return item->convertToWorldSpace({size.width * 0.5f, size.height * 0.5f});
}

Rect worldBox(const MenuItem* item) {
    const Size size = item->getContentSize();
    const AffineTransform toWorld = item->getNodeToWorldTransform();
    Vec2 low = toWorld.apply({0.0f, 0.0f});
    Vec2 high = low;
    for (Vec2 corner : {Vec2(size.width, 0.0f), Vec2(0.0f, size.height), Vec2(size.width, size.height)}) {
        const Vec2 p = toWorld.apply(corner);
        low = {std::min(low.x, p.x), std::min(low.y, p.y)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y)};
    }
    return {low.x, low.y, high.x - low.x, high.y - low.y};
}

void addFrame(DrawContext& context, Rect box, float width, Color4B color) {
    const AffineTransform identity = AffineTransform::identity();
    const float x = box.origin.x, y = box.origin.y, w = box.size.width, h = box.size.height;
    context.addColorRect(identity, {x - width, y - width, w + 2.0f * width, width}, color);
    context.addColorRect(identity, {x - width, y + h, w + 2.0f * width, width}, color);
    context.addColorRect(identity, {x - width, y, width, h}, color);
    context.addColorRect(identity, {x + w, y, width, h}, color);
}

// How far the candidate lies in the arrow's direction, or a negative number when it does not.
float distanceAlong(FocusMove move, Vec2 from, Vec2 to) {
    const Vec2 d = to - from;
    float along = 0.0f, sideways = 0.0f;
    switch (move) {
        case FocusMove::Right:
            along = d.x, sideways = d.y;
            break;
        case FocusMove::Left:
            along = -d.x, sideways = d.y;
            break;
        case FocusMove::Up:
            along = d.y, sideways = d.x;
            break;
        case FocusMove::Down:
            along = -d.y, sideways = d.x;
            break;
        default:
            return -1.0f;
    }
    // Only what lies ahead, within a wide cone: a button level with this one is not "above" it.
    if (along < kDirectionSlack || along < kConeSlope * std::fabs(sideways)) return -1.0f;
    return along + kSidewaysWeight * std::fabs(sideways);
}
}  // namespace

FocusRing::FocusRing() = default;
FocusRing::~FocusRing() = default;

void FocusRing::addGroup(FocusGroup* group) {
    if (group && std::find(m_groups.begin(), m_groups.end(), group) == m_groups.end())
        m_groups.push_back(group);
}

void FocusRing::removeGroup(FocusGroup* group) {
    std::erase(m_groups, group);
    std::erase(m_previousGroups, group);
    std::erase(m_offeringGroups, group);
    std::erase_if(m_offers, [&](const Offer& offer) { return offer.group == group; });
    if (m_focusedGroup == group) m_focusedGroup = nullptr;
}

void FocusRing::reset() {
    m_offers.clear();
    m_offeringGroups.clear();
    m_previousGroups.clear();
    m_focused.reset();
    m_pressed.reset();
    m_focusedGroup = nullptr;
    m_shown = false;
}

void FocusRing::gatherOffers() {
    m_previousGroups.swap(m_offeringGroups);
    m_offeringGroups.clear();
    m_offers.clear();
    std::vector<std::pair<std::vector<std::size_t>, FocusGroup*>> ordered;
    for (FocusGroup* group : m_groups) {
        Node* node = group->getFocusNode();
        if (node && node->isActive() && isOnScreen(node)) ordered.emplace_back(drawingPath(node), group);
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // A modal group hides every group drawn before it.
    std::size_t first = 0;
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        if (ordered[i].second->isFocusModal()) first = i;
    }
    std::vector<MenuItem*> items;
    for (std::size_t i = first; i < ordered.size(); ++i) {
        FocusGroup* group = ordered[i].second;
        items.clear();
        group->collectFocusItems(items);
        if (items.empty()) continue;
        m_offeringGroups.push_back(group);
        for (MenuItem* item : items) m_offers.push_back({group, item});
    }
}

const FocusRing::Offer* FocusRing::findOffer(const MenuItem* item) const {
    if (!item) return nullptr;
    for (const Offer& offer : m_offers) {
        if (offer.item == item) return &offer;
    }
    return nullptr;
}

bool FocusRing::isOffering(const FocusGroup* group) const {
    return std::find(m_offeringGroups.begin(), m_offeringGroups.end(), group) != m_offeringGroups.end();
}

bool FocusRing::wasOffering(const FocusGroup* group) const {
    return std::find(m_previousGroups.begin(), m_previousGroups.end(), group) != m_previousGroups.end();
}

const FocusRing::Offer* FocusRing::defaultOffer(FocusGroup* group) const {
    const Offer* offer = findOffer(group->getDefaultFocusItem());
    return offer && offer->group == group ? offer : nullptr;
}

void FocusRing::chooseFocus() {
    // A group that has just come with a default button (a pop-up) takes the focus.
    for (auto it = m_offeringGroups.rbegin(); it != m_offeringGroups.rend(); ++it) {
        if (wasOffering(*it) || *it == m_focusedGroup) continue;
        if (const Offer* offer = defaultOffer(*it)) {
            setFocus(offer);
            return;
        }
    }
    if (findOffer(m_focused.get())) return;
    if (m_focused && m_focusedGroup && isOffering(m_focusedGroup)) {
        // The button went (a switch showing its other half): its nearest neighbour takes over.
        const Offer* nearest = nullptr;
        float best = 0.0f;
        for (const Offer& offer : m_offers) {
            if (offer.group != m_focusedGroup) continue;
            const Vec2 d = centreOf(offer.item) - m_lastCentre;
            const float distance = d.x * d.x + d.y * d.y;
            if (!nearest || distance < best) nearest = &offer, best = distance;
        }
        setFocus(nearest);
        return;
    }
    // A new screen, or the group went: the top group's default, or its first button.
    for (auto it = m_offeringGroups.rbegin(); it != m_offeringGroups.rend(); ++it) {
        if (const Offer* offer = defaultOffer(*it)) {
            setFocus(offer);
            return;
        }
    }
    const Offer* first = nullptr;
    for (const Offer& offer : m_offers) {
        if (m_offeringGroups.empty()) break;
        if (offer.group == m_offeringGroups.back()) {
            first = &offer;
            break;
        }
    }
    setFocus(first);
}

void FocusRing::setFocus(const Offer* offer) {
    MenuItem* item = offer ? offer->item : nullptr;
    if (m_pressed && m_pressed.get() != item) {
        m_pressed->unselected();
        m_pressed.reset();
    }
    m_focused = item;
    m_focusedGroup = offer ? offer->group : nullptr;
    if (!offer) return;
    m_lastCentre = centreOf(item);
    offer->group->focusArrived(item);
}

bool FocusRing::focus(MenuItem* item) {
    gatherOffers();
    const Offer* offer = findOffer(item);
    if (!offer) return false;
    setFocus(offer);
    m_shown = true;
    return true;
}

void FocusRing::refresh() {
    gatherOffers();
    chooseFocus();
    if (m_focused) m_lastCentre = centreOf(m_focused.get());
}

void FocusRing::touchBegan() {
    m_shown = false;
    if (m_pressed) m_pressed->unselected();
    m_pressed.reset();
}

void FocusRing::moveFocus(FocusMove move) {
    const Offer* current = findOffer(m_focused.get());
    if (!current) return;
    if (move == FocusMove::Next || move == FocusMove::Previous) {
        const auto count = static_cast<std::ptrdiff_t>(m_offers.size());
        std::ptrdiff_t index = current - m_offers.data();
        index = (index + (move == FocusMove::Next ? 1 : count - 1)) % count;
        setFocus(&m_offers[static_cast<std::size_t>(index)]);
        return;
    }
    const Vec2 from = centreOf(current->item);
    const Offer* best = nullptr;
    float bestDistance = 0.0f;
    for (const Offer& offer : m_offers) {
        if (&offer == current) continue;
        const float distance = distanceAlong(move, from, centreOf(offer.item));
        if (distance < 0.0f) continue;
        if (!best || distance < bestDistance) best = &offer, bestDistance = distance;
    }
    if (best) setFocus(best);
}

bool FocusRing::handleKey(KeyCode key, bool pressed) {
    FocusMove move = FocusMove::Next;
    switch (key) {
        case KeyCode::Up:
            move = FocusMove::Up;
            break;
        case KeyCode::Down:
            move = FocusMove::Down;
            break;
        case KeyCode::Left:
            move = FocusMove::Left;
            break;
        case KeyCode::Right:
            move = FocusMove::Right;
            break;
        case KeyCode::Tab:
            move = FocusMove::Next;
            break;
        case KeyCode::BackTab:
            move = FocusMove::Previous;
            break;
        case KeyCode::Enter:
        case KeyCode::Space:
            break;
        case KeyCode::Back:
            // The player is on the keyboard or a pad: the next screen shows its focus at once.
            if (pressed) m_shown = true;
            return false;
        default:
            return false;
    }
    refresh();
    const bool pressKey = key == KeyCode::Enter || key == KeyCode::Space;
    if (!pressed) {
        if (!pressKey || !m_pressed) return false;
        // Pressed on a button and let go on it: the button acts, as a finger lifted on it does.
        RefPtr<MenuItem> item = std::move(m_pressed);
        item->unselected();
        if (item == m_focused && findOffer(item.get())) item->activate();
        return true;
    }
    if (!m_focused) {
        // Space in play is the tap; the pop-up that ends the level will show its focus.
        if (pressed) m_shown = true;
        return false;
    }
    if (!m_shown) {
        // The first key only shows where the focus is.
        m_shown = true;
        return true;
    }
    if (pressKey) {
        m_pressed = m_focused;
        m_pressed->selected();
    } else {
        moveFocus(move);
    }
    return true;
}

void FocusRing::draw(DrawContext& context) {
    if (!m_shown || !m_focused) return;
    Rect box = worldBox(m_focused.get());
    box = {box.origin.x - kFramePadding, box.origin.y - kFramePadding, box.size.width + 2.0f * kFramePadding,
           box.size.height + 2.0f * kFramePadding};
    // A button as large as the screen (the help picture) shows its frame just inside the edge.
    const Size screen = Director::getInstance()->getWinSize();
    const float edge = kFrameWidth + kRimWidth;
    const float left = std::max(box.origin.x, edge), bottom = std::max(box.origin.y, edge);
    const float right = std::min(box.origin.x + box.size.width, screen.width - edge);
    const float top = std::min(box.origin.y + box.size.height, screen.height - edge);
    if (right > left && top > bottom) box = {left, bottom, right - left, top - bottom};
    addFrame(context,
             {box.origin.x - kFrameWidth, box.origin.y - kFrameWidth, box.size.width + 2.0f * kFrameWidth,
              box.size.height + 2.0f * kFrameWidth},
             kRimWidth, kRimColor);
    addFrame(context, box, kFrameWidth, kFrameColor);
    const float inner = kRimWidth * 0.5f;
    addFrame(context,
             {box.origin.x + inner, box.origin.y + inner, box.size.width - 2.0f * inner,
              box.size.height - 2.0f * inner},
             inner, kRimColor);
}

}  // namespace engine
