// Owns the obstacles of the running level: builds them as the level file is
// read, runs the magnet, and every frame hides those far above the car, shows
// the rest and destroys those used up or left far below.
#pragma once

#include <vector>

#include "engine/base.h"
#include "engine/geometry.h"

class GameLayer;
class Obstacle;

class ObstacleManager : public engine::Ref {
  public:
    explicit ObstacleManager(GameLayer* gameLayer);
    ~ObstacleManager() override;

    // Null (with one log line) for a type the catalogue does not know.
    Obstacle* createObstacleWithType(engine::Vec2 position, int type, int flip);
    // A copy holding its own references; changing it changes nothing here.
    std::vector<engine::RefPtr<Obstacle>> getObstacleArray() const { return m_obstacleList; }
    void updateObstacle(float dt);
    void RemoveAllObjects();

    float getMagnetTimer() const { return m_magnetTimer; }
    void setMagnetTimer(float seconds) { m_magnetTimer = seconds; }
    std::size_t getObstacleCount() const { return m_obstacleList.size(); }

  private:
    void linkToPredecessors(std::size_t index);
    // Pulls the pickups in reach toward the car and counts the magnet's time, once a step.
    void runMagnet(engine::Vec2 car, float dt);
    // Destroys the obstacle at index and takes it out.
    void destroyAt(std::size_t index);

    std::vector<engine::RefPtr<Obstacle>> m_obstacleList;
    GameLayer* m_gameLayer;  // not owned
    float m_magnetTimer = 0.0f;
};
