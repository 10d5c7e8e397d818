// What a Box2D body (and each of its fixtures) belongs to: the car, a wall or
// an obstacle. It is the one kind of thing the game stores as Box2D user data,
// and the contact listener reads it back as that kind; a body whose user data
// is 0 belongs to nothing that takes part in contacts (a crashing car).
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

class Obstacle;
class Player;
class VerticalWall;

class BodyOwner {
  public:
    explicit BodyOwner(Player* car) : m_car(car) {}
    explicit BodyOwner(VerticalWall* wall) : m_wall(wall) {}
    explicit BodyOwner(Obstacle* obstacle) : m_obstacle(obstacle) {}
    // An owner belongs to its object, which points its bodies at it.
    BodyOwner(const BodyOwner&) = delete;
    BodyOwner& operator=(const BodyOwner&) = delete;

    // At most one of these is not null.
    Player* car() const { return m_car; }
    VerticalWall* wall() const { return m_wall; }
    Obstacle* obstacle() const { return m_obstacle; }

    // The user data that names this owner.
    std::uintptr_t userData() const { return reinterpret_cast<std::uintptr_t>(this); }
    // The owner a body's user data names, or null.
    static const BodyOwner* of(b2Body& body) {
        return reinterpret_cast<const BodyOwner*>(body.GetUserData().pointer);
    }

  private:
    Player* m_car = nullptr;
    VerticalWall* m_wall = nullptr;
    Obstacle* m_obstacle = nullptr;
};
