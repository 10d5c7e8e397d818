// The child index: a long child list's leaf pictures sorted by height, so a
// visit finds those in view without looking at all the others (internal;
// Node is the public face).
//
// A node with a long child list (a level's layer holds thousands of wall
// pieces and obstacles) keeps one and tells it what changes: a child added,
// gone or moved, the list sorted. A visit asks it for the children a view
// must look at, in drawing order: every child whose box meets the view, and
// possibly some that do not (the visit still tests each box, so a listing
// may hold more, never less). The index owns nothing and keeps no reference
// count: the node's list owns the children. Not a general spatial index (only
// heights are sorted), not for hit-testing, and not for short lists, where
// walking the list is cheaper.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/geometry.h"
#include "engine/node.h"

namespace engine {

class ChildIndex {
  public:
    // Lists this long are worth an index; most nodes hold a handful of children.
    static constexpr std::size_t kWorthwhileChildren = 64;

    // The list changed: `child` joined it (it has its parent, order and z already).
    void added(Node& child);
    // `child` is leaving the list; the index forgets it without a rebuild.
    void removed(Node& child);
    // `child` moved, changed its box or stopped being a leaf picture: listed by
    // every visit until the next rebuild. Cheap to call again.
    void moved(Node& child);
    // The list was sorted.
    void sorted() {
        ++m_changes;
        m_listedFor.valid = false;
    }

    // Counts every change of the list, so a visit can tell that a child's own
    // visit changed it.
    unsigned changes() const { return m_changes; }
    // Counts the listings made: while it stays the same, childrenToVisit gives
    // the same children, and each of those from the index still meets the view.
    unsigned listings() const { return m_listings; }

    // The children of `children` (the whole list, in any order) that a visit of
    // `view` (in the node's coordinates) must look at, in drawing order. The
    // list is kept until the next call; once it has grown to the child count a
    // call allocates nothing.
    const std::vector<Node*>& childrenToVisit(const std::vector<Node*>& children, const Rect& view);

  private:
    // A listed leaf picture: its box in the node's coordinates. A child gone or
    // moved since the rebuild leaves its entry with no node.
    struct Entry {
        float minX, maxX, minY, maxY;
        Node* node;
    };

    static bool isListable(const Node& child);
    void rebuild(const std::vector<Node*>& children);
    // Counts one more out-of-date entry; a worn-out index is rebuilt by the next visit.
    void noteStale();

    // The last listing holds for any view whose top and bottom stay in these
    // bounds (the same entries met, the same ones left out) and whose sides
    // are the same, while nothing in the index changes.
    struct ListedFor {
        bool valid = false;
        float left = 0.0f, right = 0.0f;
        float topFrom = 0.0f, topBelow = 0.0f;        // topFrom <= top < topBelow
        float bottomAbove = 0.0f, bottomUpTo = 0.0f;  // bottomAbove < bottom <= bottomUpTo
    };
    bool stillListed(const Rect& view) const;

    bool m_valid = false;
    ListedFor m_listedFor;
    unsigned m_changes = 0;
    unsigned m_listings = 0;
    std::size_t m_stale = 0;       // entries gone, children added, pictures moved since the rebuild
    std::vector<Entry> m_entries;  // leaf pictures, by the bottom of their box
    std::vector<float> m_reachY;   // the highest top among m_entries[0..k]
    std::vector<Node*> m_always;   // not listed: looked at by every visit
    std::vector<Node*> m_loose;    // listed, moved since: looked at by every visit
    std::vector<Node*> m_toVisit;  // kept for each visit's list
};

}  // namespace engine
