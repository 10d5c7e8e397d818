/*
 * Lays menu items out in pages set side by side, one window width apart, and shows a page by
 * moving the whole grid node left or right. A touch marks the item under it; if the finger then
 * travels far enough sideways it becomes a drag that can turn one page, otherwise the release
 * activates the item. Keyboard-style focus turns pages too, through focusArrived. Both ways change
 * m_currentPage first and then let moveToCurrentPage slide the grid to the place worked out from
 * it.
 */
#include "SlidingMenuGrid.h"

#include <algorithm>
#include <cmath>

#include "engine/actions.h"
#include "engine/director.h"
#include "engine/menu.h"
#include "engine/texture.h"

using namespace engine;

namespace {
// Read afresh on each call, while item positions are fixed once in buildGrid, so pages line up
// only as long as the window width stays the same.
float pageWidth() {
    return Director::getInstance()->getWinSize().width;
}
}  // namespace

SlidingMenuGrid* SlidingMenuGrid::menuWithArray(const std::vector<MenuItem*>& items, int columns, int rows,
                                                Vec2 position, Vec2 spacing) {
    auto* grid = new SlidingMenuGrid();
    if (!grid->initWithArray(items, columns, rows, position, spacing)) {
        grid->release();
        return nullptr;
    }
    // The caller gets no reference of its own and must add the grid to a parent or retain it to
    // keep it.
    return autoreleased(grid);
}

SlidingMenuGrid::~SlidingMenuGrid() {
    // The grid leaves the focus ring first, so the ring cannot ask it for items while they are
    // being dropped.
    Director::getInstance()->getFocusRing().removeGroup(this);
    m_pressedItem = nullptr;
    m_items.clear();
    removeAllChildrenWithCleanup(true);
    // Comes last because the items' textures can count as unused only once the list and the
    // children have let go of them.
    Director::getInstance()->getTextureCache().removeUnusedTextures();
}

bool SlidingMenuGrid::initWithArray(const std::vector<MenuItem*>& items, int columns, int rows, Vec2 position,
                                    Vec2 spacing) {
    EventListenerTouchOneByOne* listener = EventListenerTouchOneByOne::create();
    // A touch the grid accepts goes no further to listeners behind it, and onTouchBegan accepts
    // touches between the items as well.
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    listener->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
    listener->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
    listener->onTouchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
    Director::getInstance()->getEventDispatcher().addEventListenerWithSceneGraphPriority(listener, this);

    m_items.assign(items.begin(), items.end());
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        // Tags count from 1 in list order, so the item at index 0 has tag 1. The items must not be
        // null.
        m_items[i]->setTag(static_cast<int>(i) + 1);
        addChild(m_items[i], 0);
    }
    m_dragStart = {};
    m_pageCount = 0;
    m_spacing = spacing;
    m_currentPage = 0;
    m_dragging = false;
    m_origin = position;
    m_touchState = 0;
    buildGrid(columns, rows);
    setPosition(m_origin);
    Director::getInstance()->getFocusRing().addGroup(this);
    return true;
}

// Fills each page row by row, rows going down. With 3 columns and 2 rows, index 7 lands on page 1,
// column 1, row 0: one spacing plus one window width to the right. If columns times rows is not
// positive, nothing is placed and the page count stays 0.
void SlidingMenuGrid::buildGrid(int columns, int rows) {
    const int perPage = columns * rows;
    if (perPage <= 0) return;
    m_perPage = perPage;
    const float width = pageWidth();
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const int index = static_cast<int>(i);
        const int page = index / perPage;
        const int column = (index % perPage) % columns;
        const int row = (index % perPage) / columns;
        m_items[i]->setPosition({static_cast<float>(column) * m_spacing.x + static_cast<float>(page) * width,
                                 -static_cast<float>(row) * m_spacing.y});
        m_pageCount = page + 1;
    }
}

MenuItem* SlidingMenuGrid::GetItemWithinTouch(Touch* touch) const {
    if (!m_touchEnabled) return nullptr;
    const Vec2 location = touch->getLocation();
    for (const RefPtr<MenuItem>& item : m_items) {
        // Converting into the item's own space takes in the grid's current shift, so no page
        // arithmetic is needed. Where items overlap, the first in the list wins.
        const Vec2 local = item->convertToNodeSpace(location);
        const Size size = item->getContentSize();
        if (Rect(0.0f, 0.0f, size.width, size.height).containsPoint(local)) return item.get();
    }
    return nullptr;
}

void SlidingMenuGrid::moveToCurrentPage() {
    runAction(MoveTo::create(kSettleSeconds, GetPositionOfCurrentPage()));
}

Vec2 SlidingMenuGrid::GetPositionOfCurrentPage() const {
    return GetPositionOfCurrentPageWithOffset(0.0f);
}

// Higher pages need the grid further left. With origin x 100, width 768, page 2 and offset 30, x
// is 100 - 1536 + 30 = -1406; y never leaves the origin's.
Vec2 SlidingMenuGrid::GetPositionOfCurrentPageWithOffset(float offset) const {
    return {m_origin.x - static_cast<float>(m_currentPage) * pageWidth() + offset, m_origin.y};
}

bool SlidingMenuGrid::onTouchBegan(Touch* touch, Event*) {
    // While one touch is being followed, a second finger is refused.
    if (!m_touchEnabled || m_touchState == 1) return false;
    m_dragStart = touch->getLocation();
    m_pressedItem = GetItemWithinTouch(touch);
    if (m_pressedItem) m_pressedItem->selected();
    m_touchState = 1;
    return true;
}

void SlidingMenuGrid::onTouchMoved(Touch* touch, Event*) {
    m_dragCurrent = touch->getLocation();
    // Only sideways travel from the starting point counts. Once m_dragging is set it stays set
    // until the touch ends, so a finger that comes back does not turn the drag into a tap.
    if (std::fabs(m_dragCurrent.x - m_dragStart.x) < kDragThreshold || !m_touchEnabled) return;
    m_moveDelta = m_dragCurrent.x - m_dragStart.x;
    setPosition(GetPositionOfCurrentPageWithOffset(m_moveDelta));
    m_dragging = true;
}

void SlidingMenuGrid::onTouchEnded(Touch*, Event*) {
    if (!m_touchEnabled) return;
    if (m_dragging) {
        m_dragging = false;
        // A drag turns one page at most, however long it is. Moving left goes to the next page; on
        // the first or last page an outward drag changes nothing and the grid slides back.
        if (m_pageCount > 1 && std::fabs(m_moveDelta) > kPageDeadZone) {
            if (m_moveDelta < 0.0f && m_currentPage + 1 < m_pageCount) {
                ++m_currentPage;
            } else if (m_moveDelta > 0.0f && m_currentPage > 0) {
                --m_currentPage;
            }
        }
        // A drag drops the pressed item without activating it.
        if (m_pressedItem) {
            m_pressedItem->unselected();
            m_pressedItem = nullptr;
        }
        moveToCurrentPage();
    } else if (m_pressedItem) {
        // Held across the callback: it may leave the screen and drop the grid's items.
        RefPtr<MenuItem> item = m_pressedItem;
        m_pressedItem = nullptr;
        item->unselected();
        item->activate();
    }
    m_touchState = 0;
}

// Neither turns a page nor activates an item: a grid already dragged returns to the page it was
// on.
void SlidingMenuGrid::onTouchCancelled(Touch*, Event*) {
    if (!m_touchEnabled) return;
    if (m_pressedItem) m_pressedItem->unselected();
    if (m_dragging) {
        m_dragging = false;
        moveToCurrentPage();
    }
    m_touchState = 0;
    m_pressedItem = nullptr;
}

// Appends to the caller's list and includes items on other pages; focus may land on those, and
// focusArrived then brings their page in.
void SlidingMenuGrid::collectFocusItems(std::vector<MenuItem*>& items) {
    if (!m_touchEnabled) return;
    for (const RefPtr<MenuItem>& item : m_items) {
        if (item->isVisible() && item->isEnabled() && item->hasCallback()) items.push_back(item.get());
    }
}

// Searches from the end, so the last item with a callback is chosen, or null when none has one.
MenuItem* SlidingMenuGrid::getDefaultFocusItem() {
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
        if ((*it)->hasCallback()) return it->get();
    }
    return nullptr;
}

void SlidingMenuGrid::focusArrived(MenuItem* item) {
    // Guards the division below when buildGrid found no valid page size.
    if (m_perPage <= 0) return;
    const auto found = std::find_if(m_items.begin(), m_items.end(),
                                    [&](const RefPtr<MenuItem>& listed) { return listed.get() == item; });
    if (found == m_items.end()) return;
    const int page = static_cast<int>(found - m_items.begin()) / m_perPage;
    if (page == m_currentPage) return;
    m_currentPage = page;
    // Ends a slide still under way, which would otherwise pull the grid towards the old page while
    // the new move runs.
    stopAllActions();
    moveToCurrentPage();
}
