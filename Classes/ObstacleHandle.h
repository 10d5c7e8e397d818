// Links between game objects that do not keep what they point to: a subway
// entrance's exit, a monster eye's sleeper, a colour matrix's group, and the
// car's pending exit and wake targets. Each is checked on use: once the
// obstacle is destroyed (used up, left behind, or its level unloaded) every
// link to it answers null, so nothing has to be cleared by hand.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <vector>

class Obstacle;

class ObstacleHandle {
  public:
    ObstacleHandle() = default;
    // Null, or a link to the obstacle while it is not destroyed.
    ObstacleHandle(Obstacle* obstacle);  // NOLINT(google-explicit-constructor): a link is made from a pointer

    Obstacle* get() const {
        const std::shared_ptr<Obstacle*> target = m_target.lock();
        return target ? *target : nullptr;
    }
    explicit operator bool() const { return get() != nullptr; }
    Obstacle* operator->() const { return get(); }
    void reset() { m_target.reset(); }

    friend bool operator==(const ObstacleHandle& link, const Obstacle* obstacle) {
        return link.get() == obstacle;
    }
    friend bool operator==(const ObstacleHandle& link, std::nullptr_t) { return !link; }

  private:
    std::weak_ptr<Obstacle*> m_target;
};

// Several links, each once, of which only those still there count.
class ObstacleGroup {
  public:
    ObstacleGroup() = default;
    ObstacleGroup(std::initializer_list<Obstacle*> obstacles) {
        for (Obstacle* obstacle : obstacles) add(obstacle);
    }

    // Adds the obstacle unless it is already in.
    void add(Obstacle* obstacle);
    // The obstacles still there, in the order they were added.
    std::vector<Obstacle*> live() const;
    std::size_t size() const { return live().size(); }
    bool empty() const { return live().empty(); }
    void clear() { m_links.clear(); }

  private:
    std::vector<ObstacleHandle> m_links;
};
