// Owns the obstacles of the running level: builds them as the level file is
// read, runs the magnet, and every frame hides those far above the car, shows
// the rest and destroys those used up or left far below.
//
// A frame costs what is near the car: the obstacles are also kept in order of
// height, and a pass looks only at those from the lowest left up to the top
// of the reach (and up to the last pass's top, should the car have gone
// down), plus any obstacle changed from outside since (a wake, a subway exit
// switched off, a pickup used up, a blink still running). Every obstacle left
// out is far above and already hidden, so the pass would not change it; those
// it looks at are handled in list order, as a pass over the whole list would.
#pragma once

#include <cstdint>
#include <vector>

#include "Obstacle.h"
#include "engine/base.h"
#include "engine/geometry.h"

class GameLayer;

class ObstacleManager : public engine::Ref {
  public:
    explicit ObstacleManager(GameLayer* gameLayer);
    ~ObstacleManager() override;

    // Null (with one log line) for a type the catalogue does not know.
    Obstacle* createObstacleWithType(engine::Vec2 position, int type, int flip);
    // A copy holding its own references, in list order; changing it changes nothing here.
    std::vector<engine::RefPtr<Obstacle>> getObstacleArray() const;
    void updateObstacle(float dt);
    void RemoveAllObjects();

    float getMagnetTimer() const { return m_magnetTimer; }
    void setMagnetTimer(float seconds) { m_magnetTimer = seconds; }
    std::size_t getObstacleCount() const { return m_liveCount; }

    // From the obstacle at that place of the list: something outside the
    // manager may have changed it; the next pass looks at it wherever it is.
    void noteChanged(std::uint32_t listIndex);
    // Its picture left its place: the magnet looks at it wherever it is.
    void noteMoved(std::uint32_t listIndex);

  private:
    void linkToPredecessors(std::size_t index);
    // Pulls the pickups in reach toward the car and counts the magnet's time, once a step.
    void runMagnet(engine::Vec2 car, float dt);
    // Destroys the obstacle at index and leaves its place empty.
    void destroyAt(std::size_t index);
    // Sorts the height order after obstacles were added.
    void sortByHeight();
    // The entries of the height order from first on whose obstacles stand
    // higher above the car than above says (the test is the pass's own).
    std::size_t firstAbove(std::size_t first, float carY, float above) const;

    // In the order they were made; an empty place for one destroyed (the
    // list order is the order of links and of each pass).
    std::vector<engine::RefPtr<Obstacle>> m_obstacleList;
    std::size_t m_liveCount = 0;
    // Places in the list, by height (then place); entries of destroyed obstacles
    // stay until the lowest passes them.
    struct HeightEntry {
        float y;
        std::uint32_t listIndex;
    };
    std::vector<HeightEntry> m_byHeight;
    bool m_heightOrderStale = false;
    std::size_t m_lowest = 0;    // entries below are all destroyed
    std::size_t m_shownEnd = 0;  // entries from here on are far above and hidden
    // Places to look at in the next pass whatever their height, each once.
    std::vector<std::uint32_t> m_changed;
    std::vector<bool> m_isChanged;
    // Pickups whose picture the magnet moved.
    std::vector<std::uint32_t> m_moved;
    std::vector<std::uint32_t> m_visit;  // kept between passes: no allocation once grown
    GameLayer* m_gameLayer;              // not owned
    float m_magnetTimer = 0.0f;
};
