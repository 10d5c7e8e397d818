/*
 * Resolves the two bodies of a Box2D contact to their owners and passes the touch on only when one
 * of them is the car.
 */
#include "MyContactListener.h"

#include "BodyOwner.h"
#include "Obstacle.h"
#include "Player.h"
#include "VerticalWall.h"

namespace {

struct Parties {
    Player* car = nullptr;
    VerticalWall* wall = nullptr;
    Obstacle* obstacle = nullptr;
};

// B's owner wins when both bodies are of one kind.
Parties partiesOf(b2Contact* contact) {
    Parties parties;
    // Box2D promises no order for the two fixtures, so both are asked: car and wall give the same
    // Parties either way round.
    for (b2Fixture* fixture : {contact->GetFixtureA(), contact->GetFixtureB()}) {
        const BodyOwner* owner = BodyOwner::of(*fixture->GetBody());
        if (!owner) continue;
        if (owner->car()) parties.car = owner->car();
        if (owner->wall()) parties.wall = owner->wall();
        if (owner->obstacle()) parties.obstacle = owner->obstacle();
    }
    return parties;
}

}  // namespace

void MyContactListener::BeginContact(b2Contact* contact) {
    const Parties p = partiesOf(contact);
    // Two obstacles, or bodies without an owner, leave the car null and end here.
    if (!p.car) return;
    if (p.wall) p.car->OnTouchWall();
    if (p.obstacle) p.car->OnTouchObstale(p.obstacle);
}

void MyContactListener::EndContact(b2Contact* contact) {
    const Parties p = partiesOf(contact);
    if (!p.car) return;
    if (p.wall) p.car->OnTouchEnd_withWall();
    if (p.obstacle) p.car->onTouchEndObstacle(p.obstacle);
}
