#include "ObstacleManager.h"

#include <algorithm>

#include "GameConstants.h"
#include "GameLayer.h"
#include "Obstacle.h"
#include "Parsing.h"
#include "engine/log.h"

using engine::RefPtr;
using engine::Vec2;

namespace {

// The magnet runs this many seconds of play. Its timer advances once a step,
// not once for each obstacle listed (which made it last 500 / count seconds);
// 5 s is what it lasted on a level of 100 obstacles.
constexpr float kMagnetDuration = 5.0f;
constexpr float kMagnetReach = 740.0f;
// Points per step of the world.
constexpr float kMagnetPull = 20.0f;
// Pickups are looked at within the reach's height and this much more (float
// rounding of the distance can never make up for it).
constexpr float kMagnetWindowMargin = 8.0f;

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
    const auto index = static_cast<std::uint32_t>(m_obstacleList.size());
    m_obstacleList.emplace_back(obstacle);
    obstacle->release();  // the list holds it now
    ++m_liveCount;
    obstacle->setManager(this, index);
    m_isChanged.push_back(false);
    // Its picture is shown: the next pass looks at every obstacle once.
    m_byHeight.push_back({position.y, index});
    m_heightOrderStale = true;
    linkToPredecessors(index);
    return obstacle;
}

std::vector<RefPtr<Obstacle>> ObstacleManager::getObstacleArray() const {
    std::vector<RefPtr<Obstacle>> list;
    list.reserve(m_liveCount);
    for (const auto& obstacle : m_obstacleList) {
        if (obstacle) list.push_back(obstacle);
    }
    return list;
}

// Links are made by list order: an exit belongs to the entrance before it, an
// eye wakes the obstacle before it, a colour matrix the five before it.
void ObstacleManager::linkToPredecessors(std::size_t index) {
    Obstacle* obstacle = m_obstacleList[index].get();
    std::vector<Obstacle*> before;  // those still listed, nearest first
    for (std::size_t i = index; i-- > 0 && before.size() < Obstacle::kWakeGroupSize;) {
        if (m_obstacleList[i]) before.push_back(m_obstacleList[i].get());
    }
    if (before.empty()) return;
    Obstacle* previous = before.front();
    const ObstacleKind* kind = obstacle->getKind();
    const ObstacleLink link = kind ? kind->link : ObstacleLink::None;
    if (link == ObstacleLink::ExitOfPrevious) previous->setdata(obstacle);
    if (link == ObstacleLink::WakesPrevious) obstacle->setdata(previous);
    if (link == ObstacleLink::WakesGroup) obstacle->setWakeGroup(before);
}

void ObstacleManager::noteChanged(std::uint32_t listIndex) {
    if (listIndex >= m_isChanged.size() || m_isChanged[listIndex]) return;
    m_isChanged[listIndex] = true;
    m_changed.push_back(listIndex);
}

void ObstacleManager::noteMoved(std::uint32_t listIndex) {
    m_moved.push_back(listIndex);
}

void ObstacleManager::sortByHeight() {
    std::sort(m_byHeight.begin(), m_byHeight.end(), [](const HeightEntry& a, const HeightEntry& b) {
        return a.y < b.y || (a.y == b.y && a.listIndex < b.listIndex);
    });
    m_heightOrderStale = false;
    m_lowest = 0;
    m_shownEnd = m_byHeight.size();  // new pictures are shown until a pass hides them
}

// The pass's test (height above the car, in float) never falls as the height
// rises, so the entries passing it are one tail of the height order.
std::size_t ObstacleManager::firstAbove(std::size_t first, float carY, float above) const {
    const auto it =
        std::partition_point(m_byHeight.begin() + static_cast<std::ptrdiff_t>(first), m_byHeight.end(),
                             [&](const HeightEntry& entry) { return !(entry.y - carY > above); });
    return static_cast<std::size_t>(it - m_byHeight.begin());
}

void ObstacleManager::updateObstacle(float dt) {
    const Vec2 car = m_gameLayer->getPlayerPosition();
    if (m_heightOrderStale) sortByHeight();
    if (m_gameLayer->getIsMagnetTouched()) runMagnet(car, dt);

    // Everything from the lowest up to the top of the reach, what the last
    // pass left shown, and what was changed from outside: in list order.
    const std::size_t top = firstAbove(m_lowest, car.y, GameConstants::kHideAbove);
    const std::size_t end = std::max(top, m_shownEnd);
    m_visit.clear();
    for (std::size_t k = m_lowest; k < end; ++k) {
        const std::uint32_t index = m_byHeight[k].listIndex;
        if (m_obstacleList[index]) m_visit.push_back(index);
    }
    const std::size_t changedBefore = m_changed.size();
    for (std::uint32_t index : m_changed) m_visit.push_back(index);
    // Nearly in order already: levels list their obstacles about bottom to top.
    std::sort(m_visit.begin(), m_visit.end());
    m_visit.erase(std::unique(m_visit.begin(), m_visit.end()), m_visit.end());

    for (std::uint32_t index : m_visit) {
        Obstacle* obstacle = m_obstacleList[index].get();
        if (!obstacle) continue;
        const float above = obstacle->get_Position().y - car.y;
        if (obstacle->Remove() || above <= -GameConstants::kRemoveBelow) {
            destroyAt(index);
            continue;
        }
        if (above > GameConstants::kHideAbove) {
            obstacle->HideObstacle();
        } else {
            obstacle->UnHideObstacle();
        }
    }

    // Those from the top on are hidden now.
    m_shownEnd = top;
    while (m_lowest < m_byHeight.size() && !m_obstacleList[m_byHeight[m_lowest].listIndex]) ++m_lowest;
    m_shownEnd = std::max(m_shownEnd, m_lowest);
    // A changed obstacle stays looked at while its picture blinks (a blink
    // shows it again); one changed during this pass waits for the next.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_changed.size(); ++i) {
        const std::uint32_t index = m_changed[i];
        const Obstacle* obstacle = m_obstacleList[index].get();
        if (obstacle && (i >= changedBefore || obstacle->isBusy())) {
            m_changed[kept++] = index;
        } else {
            m_isChanged[index] = false;
        }
    }
    m_changed.resize(kept);
}

// The pickups in reach: those standing within the reach's height of the car,
// and any the magnet moved before; in list order.
void ObstacleManager::runMagnet(Vec2 car, float dt) {
    if (m_magnetTimer <= kMagnetDuration) {
        const std::size_t low = firstAbove(m_lowest, car.y, -(kMagnetReach + kMagnetWindowMargin));
        const std::size_t high = firstAbove(low, car.y, kMagnetReach + kMagnetWindowMargin);
        m_visit.clear();
        for (std::size_t k = low; k < high; ++k) {
            const std::uint32_t index = m_byHeight[k].listIndex;
            if (m_obstacleList[index]) m_visit.push_back(index);
        }
        std::size_t kept = 0;
        for (std::uint32_t index : m_moved) {
            if (!m_obstacleList[index]) continue;
            m_moved[kept++] = index;
            m_visit.push_back(index);
        }
        m_moved.resize(kept);
        std::sort(m_visit.begin(), m_visit.end());
        m_visit.erase(std::unique(m_visit.begin(), m_visit.end()), m_visit.end());
        for (std::uint32_t index : m_visit) {
            Obstacle* obstacle = m_obstacleList[index].get();
            if (!obstacle || obstacle->getObstacleClass() != Obstacle::kPickup) continue;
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
    for (const auto& obstacle : m_obstacleList) {
        if (obstacle) obstacle->destroyObstacle();
    }
    m_obstacleList.clear();
    m_liveCount = 0;
    m_byHeight.clear();
    m_heightOrderStale = false;
    m_lowest = 0;
    m_shownEnd = 0;
    m_changed.clear();
    m_isChanged.clear();
    m_moved.clear();
}

void ObstacleManager::destroyAt(std::size_t index) {
    m_obstacleList[index]->destroyObstacle();  // every link to it answers null from now on
    m_obstacleList[index].reset();
    --m_liveCount;
}
