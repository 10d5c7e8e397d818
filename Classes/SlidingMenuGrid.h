// A grid of picture buttons laid out page after page side by side. A tap
// activates the button under the finger where it began (wherever the finger is
// lifted); a horizontal drag of 150 points or more slides the whole grid and,
// on release, settles on the next or previous page. The keyboard focus reaches
// the buttons that do something (locked levels do not); arrows past the edge
// of a page bring in the neighbouring page.
#pragma once

#include <vector>

#include "engine/event.h"
#include "engine/focus.h"
#include "engine/scene.h"

namespace engine {
class MenuItem;
}

class SlidingMenuGrid : public engine::Layer, public engine::FocusGroup {
  public:
    static SlidingMenuGrid* menuWithArray(const std::vector<engine::MenuItem*>& items, int columns, int rows,
                                          engine::Vec2 position, engine::Vec2 spacing);
    ~SlidingMenuGrid() override;
    const char* getClassName() const override { return "SlidingMenuGrid"; }

    bool initWithArray(const std::vector<engine::MenuItem*>& items, int columns, int rows,
                       engine::Vec2 position, engine::Vec2 spacing);
    void setEnabletouch(bool enabled) { m_touchEnabled = enabled; }
    void buildGrid(int columns, int rows);
    engine::MenuItem* GetItemWithinTouch(engine::Touch* touch) const;
    void moveToCurrentPage();
    engine::Vec2 GetPositionOfCurrentPage() const;
    engine::Vec2 GetPositionOfCurrentPageWithOffset(float offset) const;

    virtual bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    virtual void onTouchMoved(engine::Touch* touch, engine::Event* event);
    virtual void onTouchEnded(engine::Touch* touch, engine::Event* event);
    virtual void onTouchCancelled(engine::Touch* touch, engine::Event* event);

    // The keyboard focus: every button with a handler, starting on the last one (the highest level open).
    engine::Node* getFocusNode() override { return this; }
    void collectFocusItems(std::vector<engine::MenuItem*>& items) override;
    engine::MenuItem* getDefaultFocusItem() override;
    void focusArrived(engine::MenuItem* item) override;

    int getPageCount() const { return m_pageCount; }
    int getCurrentPage() const { return m_currentPage; }
    const std::vector<engine::RefPtr<engine::MenuItem>>& getItems() const { return m_items; }

    static constexpr float kDragThreshold = 150.0f;
    static constexpr float kPageDeadZone = 10.0f;
    static constexpr float kSettleSeconds = 0.5f;

  private:
    SlidingMenuGrid() = default;

    std::vector<engine::RefPtr<engine::MenuItem>> m_items;
    int m_touchState = 0;                       // 0 waiting, 1 tracking a claimed touch
    engine::MenuItem* m_pressedItem = nullptr;  // one of m_items
    engine::Vec2 m_spacing;
    engine::Vec2 m_origin;
    engine::Vec2 m_dragStart;
    engine::Vec2 m_dragCurrent;
    int m_pageCount = 0;
    int m_currentPage = 0;
    bool m_dragging = false;
    float m_moveDelta = 0.0f;
    bool m_touchEnabled = true;
    int m_perPage = 0;  // buttons on one page, as laid out
};
