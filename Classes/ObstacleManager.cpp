#include "ObstacleManager.h"

#include <algorithm>

#include "GameConstants.h"
#include "GameLayer.h"
#include "Obstacle.h"
#include "Parsing.h"
#include "engine/log.h"

using engine::Vec2;

namespace {

// The magnet runs this many seconds of play. Its timer advances once a step,
// not once for each obstacle listed (which made it last 500 / count seconds);
// 5 s is what it lasted on a level of 100 obstacles.
constexpr float kMagnetDuration = 5.0f;
constexpr float kMagnetReach = 740.0f;
// Points per step of the world.
constexpr float kMagnetPull = 20.0f;

}  // namespace

ObstacleManager::ObstacleManager(GameLayer* gameLayer) : m_gameLayer(gameLayer) {}

ObstacleManager::~ObstacleManager() {
    RemoveAllObjects();
}

Obstacle* ObstacleManager::createObstacleWithType(Vec2 position, int type, int flip) {
    if (!Obstacle::isKnownType(type)) {
        engine::logWarning("LevelData%d.xml: obstacle type %d is not one the game knows; skipped", curLevelNo,
                           type);
        return nullptr;
    }
    if (!position.isFinite()) {
        engine::logWarning("LevelData%d.xml: obstacle type %d has no usable position; skipped", curLevelNo,
                           type);
        return nullptr;
    }
    auto* obstacle = new Obstacle(m_gameLayer, position, type, flip);
    m_obstacleList.emplace_back(obstacle);
    obstacle->release();  // the list holds it now
    linkToPredecessors(m_obstacleList.size() - 1);
    return obstacle;
}

// Links are made by list order: an exit belongs to the entrance before it, an
// eye wakes the obstacle before it, a colour matrix the five before it.
void ObstacleManager::linkToPredecessors(std::size_t index) {
    if (index == 0) return;
    Obstacle* obstacle = m_obstacleList[index].get();
    Obstacle* previous = m_obstacleList[index - 1].get();
    const ObstacleKind* kind = obstacle->getKind();
    const ObstacleLink link = kind ? kind->link : ObstacleLink::None;
    if (link == ObstacleLink::ExitOfPrevious) previous->setdata(obstacle);
    if (link == ObstacleLink::WakesPrevious) obstacle->setdata(previous);
    if (link == ObstacleLink::WakesGroup) {
        std::vector<Obstacle*> group;
        const std::size_t count = std::min(index, Obstacle::kWakeGroupSize);
        for (std::size_t back = 1; back <= count; ++back) group.push_back(m_obstacleList[index - back].get());
        obstacle->setWakeGroup(std::move(group));
    }
}

void ObstacleManager::updateObstacle(float dt) {
    const Vec2 car = m_gameLayer->getPlayerPosition();
    if (m_gameLayer->getIsMagnetTouched()) runMagnet(car, dt);
    for (std::size_t i = 0; i < m_obstacleList.size();) {
        Obstacle* obstacle = m_obstacleList[i].get();

        const float above = obstacle->get_Position().y - car.y;
        if (obstacle->Remove() || above <= -GameConstants::kRemoveBelow) {
            destroyAt(i);  // the next obstacle now has this index
            continue;
        }
        if (above > GameConstants::kHideAbove) {
            obstacle->HideObstacle();
        } else {
            obstacle->UnHideObstacle();
        }
        ++i;
    }
}

void ObstacleManager::runMagnet(Vec2 car, float dt) {
    if (m_magnetTimer <= kMagnetDuration) {
        for (const auto& obstacle : m_obstacleList) {
            if (obstacle->getObstacleClass() != Obstacle::kPickup) continue;
            const Vec2 from = obstacle->get_ObstacleSpritePosition();
            const float distance = from.distance(car);
            if (distance > 0.0f && distance <= kMagnetReach)
                obstacle->setPos(from + (car - from) * kMagnetPull / distance);
        }
    }
    m_magnetTimer += dt;
    if (m_magnetTimer > kMagnetDuration) {
        m_gameLayer->setBoolMagnet(false);
        m_magnetTimer = 0.0f;
    }
}

void ObstacleManager::RemoveAllObjects() {
    if (m_obstacleList.empty()) return;
    for (const auto& obstacle : m_obstacleList) obstacle->destroyObstacle();
    m_obstacleList.clear();
}

void ObstacleManager::destroyAt(std::size_t index) {
    m_obstacleList[index]->destroyObstacle();  // every link to it answers null from now on
    m_obstacleList.erase(m_obstacleList.begin() + static_cast<std::ptrdiff_t>(index));
}
