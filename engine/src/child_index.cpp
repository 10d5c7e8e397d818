#include "child_index.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

namespace {
// Rebuilt once a good part of it is out of date.
bool isWornOut(std::size_t stale, std::size_t entries) {
    return stale * 4 > entries + 64;
}

bool isFinite(const Rect& box) {
    return std::isfinite(box.getMinX()) && std::isfinite(box.getMaxX()) && std::isfinite(box.getMinY()) &&
           std::isfinite(box.getMaxY());
}
}  // namespace

// A leaf picture: its drawing lies within its box, and no child draws elsewhere.
bool ChildIndex::isListable(const Node& child) {
    return child.drawsWithinContentRect() && child.getChildrenCount() == 0;
}

void ChildIndex::noteStale() {
    m_listedFor.valid = false;
    if (isWornOut(++m_stale, m_entries.size())) m_valid = false;
}

void ChildIndex::added(Node& child) {
    ++m_changes;
    m_listedFor.valid = false;
    // Looked at by every visit until the index is built again.
    if (!m_valid) return;
    m_always.push_back(&child);
    noteStale();
}

void ChildIndex::removed(Node& child) {
    ++m_changes;
    m_listedFor.valid = false;
    const std::size_t slot = child.m_indexSlot;
    child.m_indexSlot = Node::kNotInParentIndex;
    if (!m_valid) return;
    if (slot == Node::kNotInParentIndex) {
        std::erase(m_always, &child);
    } else if (slot == Node::kMovedInParentIndex) {
        std::erase(m_loose, &child);
    } else if (slot < m_entries.size() && m_entries[slot].node == &child) {
        m_entries[slot].node = nullptr;
    }
    noteStale();
}

void ChildIndex::moved(Node& child) {
    const std::size_t slot = child.m_indexSlot;
    if (!m_valid) {
        // The rebuild lists it afresh.
        child.m_indexSlot = Node::kNotInParentIndex;
        return;
    }
    if (slot >= m_entries.size() || m_entries[slot].node != &child) return;
    m_entries[slot].node = nullptr;
    child.m_indexSlot = Node::kMovedInParentIndex;
    m_loose.push_back(&child);
    // Many moved pictures: listing them again is cheaper than looking at each.
    noteStale();
}

void ChildIndex::rebuild(const std::vector<Node*>& children) {
    m_listedFor.valid = false;
    m_entries.clear();
    m_always.clear();
    m_loose.clear();
    m_stale = 0;
    for (Node* child : children) {
        child->m_indexSlot = Node::kNotInParentIndex;
        if (isListable(*child)) {
            const Rect box = child->getBoundingBox();
            if (isFinite(box)) {
                m_entries.push_back({box.getMinX(), box.getMaxX(), box.getMinY(), box.getMaxY(), child});
                continue;
            }
        }
        m_always.push_back(child);
    }
    std::sort(m_entries.begin(), m_entries.end(),
              [](const Entry& a, const Entry& b) { return a.minY < b.minY; });
    for (std::size_t k = 0; k < m_entries.size(); ++k) m_entries[k].node->m_indexSlot = k;
    m_reachY.resize(m_entries.size());
    float reach = -std::numeric_limits<float>::infinity();
    for (std::size_t k = 0; k < m_entries.size(); ++k) {
        reach = std::max(reach, m_entries[k].maxY);
        m_reachY[k] = reach;
    }
    // As many moved pictures as it takes to wear the index out, without allocating as they move.
    m_loose.reserve(m_entries.size() / 4 + 64);
    m_valid = true;
}

bool ChildIndex::stillListed(const Rect& view) const {
    const ListedFor& f = m_listedFor;
    const float top = view.getMaxY(), bottom = view.getMinY();
    return f.valid && sameBits(f.left, view.getMinX()) && sameBits(f.right, view.getMaxX()) &&
           f.topFrom <= top && top < f.topBelow && f.bottomAbove < bottom && bottom <= f.bottomUpTo;
}

const std::vector<Node*>& ChildIndex::childrenToVisit(const std::vector<Node*>& children, const Rect& view) {
    if (!m_valid) rebuild(children);
    std::vector<Node*>& listed = m_toVisit;
    // A camera that scrolls a little meets the same pictures for many frames.
    if (stillListed(view)) return listed;
    ++m_listings;
    // Room for every child: a frame that brings more of them into view allocates nothing.
    if (listed.capacity() < children.size()) listed.reserve(children.size() * 2);
    listed.assign(m_always.begin(), m_always.end());
    listed.insert(listed.end(), m_loose.begin(), m_loose.end());
    // Entries below the view's top, walked down until none reaches its bottom;
    // meanwhile, how far the view may move and still meet the same ones.
    const float top = view.getMaxY(), bottom = view.getMinY(), left = view.getMinX(), right = view.getMaxX();
    const auto end = std::upper_bound(m_entries.begin(), m_entries.end(), top,
                                      [](float y, const Entry& e) { return y < e.minY; });
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    ListedFor& f = m_listedFor;
    f = {true, left, right, -kInfinity, kInfinity, -kInfinity, kInfinity};
    if (end != m_entries.begin()) f.topFrom = (end - 1)->minY;
    if (end != m_entries.end()) f.topBelow = end->minY;
    for (auto k = static_cast<std::size_t>(end - m_entries.begin()); k-- > 0;) {
        if (m_reachY[k] < bottom) {
            f.bottomAbove = std::max(f.bottomAbove, m_reachY[k]);
            break;
        }
        const Entry& e = m_entries[k];
        if (!e.node || e.minX > right || e.maxX < left) continue;
        if (e.maxY < bottom) {
            f.bottomAbove = std::max(f.bottomAbove, e.maxY);
            continue;
        }
        f.bottomUpTo = std::min(f.bottomUpTo, e.maxY);
        listed.push_back(e.node);
    }
    std::sort(listed.begin(), listed.end(), Node::DrawsBefore());
    return listed;
}

}  // namespace engine
