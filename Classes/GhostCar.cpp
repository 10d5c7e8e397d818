/*
 * Replays a recorded run as a picture: setRun stores the points and tap steps, then showStep
 * places the sprite for a given step and works out which way it faces. The facing is carried from
 * call to call in m_nextTap and m_mirrored, so tap steps must be in ascending order.
 */
#include "GhostCar.h"

#include "SettingKeys.h"
#include "engine/settings.h"
#include "engine/sprite.h"

using namespace engine;

namespace {
constexpr std::uint8_t kGhostOpacity = 96;  // of 255: the track shows through it
constexpr int kUnderTheCar = 0;             // the car is drawn at 1
}  // namespace

GhostCar::GhostCar(Node& parent) {
    m_sprite = Sprite::create("GAMEPLAY/DefaultCar.png");
    m_sprite->setOpacity(kGhostOpacity);
    m_sprite->setVisible(false);
    // A reference of its own keeps the pointer valid for the destructor, even if the parent has
    // already let its child go.
    m_sprite->retain();
    parent.addChild(m_sprite, kUnderTheCar);
}

GhostCar::~GhostCar() {
    m_sprite->removeFromParentAndCleanup(true);
    m_sprite->release();
}

void GhostCar::setRun(std::vector<Vec2> path, std::vector<long long> taps) {
    m_path = std::move(path);
    m_taps = std::move(taps);
    m_nextTap = 0;
    m_mirrored = false;
    // -1 means no step has been placed yet; with an empty path it stays so, and setShown has
    // nothing to redraw.
    m_lastStep = -1;
    showStep(0);
}

void GhostCar::showStep(long long step) {
    const bool onPath = step >= 0 && step < static_cast<long long>(m_path.size());
    m_sprite->setVisible(m_shown && onPath);
    if (!onPath) return;
    // Taps are only counted forward, so an earlier step starts the count again from the first tap.
    if (step < m_lastStep) {
        m_nextTap = 0;
        m_mirrored = false;
    }
    m_lastStep = step;
    // Each tap turns the car to the other wall, as the player's car turns.
    while (m_nextTap < m_taps.size() && m_taps[m_nextTap] < step) {
        // With taps at 3 and 7, step 3 is still unmirrored, step 4 is mirrored and step 8 is
        // unmirrored again.
        m_mirrored = !m_mirrored;
        ++m_nextTap;
    }
    m_sprite->setFlippedX(m_mirrored);
    m_sprite->setPosition(m_path[static_cast<std::size_t>(step)]);
}

void GhostCar::setShown(bool shown) {
    m_shown = shown;
    if (!shown) m_sprite->setVisible(false);
    // While hidden, showStep still records steps that lie on the path, so the ghost comes back at
    // the last one recorded.
    if (shown && m_lastStep >= 0) showStep(m_lastStep);
}

Sprite* GhostCar::getSprite() const {
    return m_sprite->isVisible() ? m_sprite : nullptr;
}

bool isGhostWanted() {
    return SettingsStore::getInstance()->getBoolForKey(SettingKeys::kGhost, true);
}

void setGhostWanted(bool wanted) {
    SettingsStore::getInstance()->setBoolForKey(SettingKeys::kGhost, wanted);
}
