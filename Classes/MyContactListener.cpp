#include "MyContactListener.h"

#include "Obstacle.h"
#include "Player.h"
#include "VerticalWall.h"

namespace {

struct Parties {
    Player* car = nullptr;
    VerticalWall* wall = nullptr;
    Obstacle* obstacle = nullptr;
};

engine::Ref* ownerOf(b2Fixture* fixture) {
    return reinterpret_cast<engine::Ref*>(fixture->GetBody()->GetUserData().pointer);
}

// B's owner wins when both bodies are of one kind.
Parties partiesOf(b2Contact* contact) {
    Parties parties;
    for (engine::Ref* owner : {ownerOf(contact->GetFixtureA()), ownerOf(contact->GetFixtureB())}) {
        if (!owner) continue;
        if (auto* car = dynamic_cast<Player*>(owner)) parties.car = car;
        if (auto* wall = dynamic_cast<VerticalWall*>(owner)) parties.wall = wall;
        if (auto* obstacle = dynamic_cast<Obstacle*>(owner)) parties.obstacle = obstacle;
    }
    return parties;
}

}  // namespace

void MyContactListener::BeginContact(b2Contact* contact) {
    const Parties p = partiesOf(contact);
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
