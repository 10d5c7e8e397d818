// Tells the car when it starts and stops touching a wall or an obstacle.
// Runs inside the world's step: it only routes, the car only records.
#pragma once

#include <box2d/box2d.h>

class MyContactListener : public b2ContactListener {
  public:
    ~MyContactListener() override = default;
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact*, const b2Manifold*) override {}
    void PostSolve(b2Contact*, const b2ContactImpulse*) override {}
};
