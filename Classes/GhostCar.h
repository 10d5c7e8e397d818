// The ghost: a see-through car that drives the path of the level's best run
// while the player drives theirs. A picture only: no physics body, so it
// touches nothing and nothing touches it. Drawn under the player's car.
#pragma once

#include <vector>

#include "engine/geometry.h"

namespace engine {
class Node;
class Sprite;
}  // namespace engine

class GhostCar {
  public:
    // The picture goes into parent (the game layer), under the car.
    explicit GhostCar(engine::Node& parent);
    ~GhostCar();
    GhostCar(const GhostCar&) = delete;
    GhostCar& operator=(const GhostCar&) = delete;

    // The path of the run to follow (a point at step 0 and after each step) and
    // the steps of its taps (which wall it faces). An empty path shows nothing.
    void setRun(std::vector<engine::Vec2> path, std::vector<long long> taps);
    // Where the best run's car was after this many steps; past its end the ghost is gone.
    void showStep(long long step);
    void setShown(bool shown);
    bool isShown() const { return m_shown; }
    bool hasRun() const { return !m_path.empty(); }
    // The picture while it is on the screen (tests look at it), else null.
    engine::Sprite* getSprite() const;

  private:
    engine::Sprite* m_sprite = nullptr;  // a child of the game layer, retained while held
    std::vector<engine::Vec2> m_path;
    std::vector<long long> m_taps;
    std::size_t m_nextTap = 0;
    bool m_mirrored = false;
    long long m_lastStep = -1;
    bool m_shown = true;
};

// Whether the player wants the ghost (the setting).
bool isGhostWanted();
void setGhostWanted(bool wanted);
