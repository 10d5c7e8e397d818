/*
 * Simulates and draws a fixed-capacity set of particles. The first m_count slots of m_pool are the
 * living ones: addParticle fills the next slot, and moveParticles closes gaps by moving the last
 * living particle down, so order is not kept. Each update emits first, then ages and moves
 * everything, then may remove the node from its parent; draw only reads the living slots.
 * ParticleFireworks is the same system with preset values.
 */
#include "engine/particles.h"

#include <algorithm>
#include <cmath>

#include "engine/director.h"
#include "engine/draw.h"

namespace engine {

namespace {
constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;

float clamp01(float value) {
    return std::clamp(value, 0.0f, 1.0f);
}

Color4F perSecond(Color4F from, Color4F to, float life) {
    return {(to.r - from.r) / life, (to.g - from.g) / life, (to.b - from.b) / life, (to.a - from.a) / life};
}

// Scales a 0..1 channel by factor and rounds to nearest: 0.5 with factor 255 gives 128. The clamp
// keeps the result within 0..factor, so the cast cannot overflow.
std::uint8_t toByte(float value, std::uint8_t factor) {
    return static_cast<std::uint8_t>(clamp01(value) * static_cast<float>(factor) + 0.5f);
}
}  // namespace

ParticleSystem::ParticleSystem(int totalParticles) {
    setTotalParticles(totalParticles);
    scheduleUpdate();
}

ParticleSystem* ParticleSystem::create(int totalParticles) {
    return autoreleased(new ParticleSystem(totalParticles));
}

// Replaces the whole pool, so living particles are dropped and m_count must return to 0 with it. A
// negative count gives an empty pool, which never emits.
void ParticleSystem::setTotalParticles(int count) {
    m_pool.assign(static_cast<std::size_t>(std::max(count, 0)), Particle{});
    m_count = 0;
}

void ParticleSystem::setTexture(const std::string& filename) {
    m_texture = filename.empty() ? nullptr : Director::getInstance()->getTextureCache().addImage(filename);
}

// Ends emission only; living particles keep moving until their time runs out.
void ParticleSystem::stopSystem() {
    m_emitting = false;
    m_emitCounter = 0.0f;
}

void ParticleSystem::resetSystem() {
    m_emitting = true;
    m_elapsed = 0.0f;
    m_emitCounter = 0.0f;
    m_count = 0;
}

// The result lies in -1 (inclusive) to 1 (exclusive) for a 32-bit generator: the shift leaves 24
// bits, which a float holds exactly. A unit of 0.75 maps to 0.5.
float ParticleSystem::randomMinus1To1() {
    // Our own mapping of the generator's output, identical on every platform.
    const auto unit = static_cast<float>(m_random() >> 8) / static_cast<float>(1u << 24);
    return unit * 2.0f - 1.0f;
}

Color4F ParticleSystem::randomColor(Color4F base, Color4F variance) {
    const float r = clamp01(base.r + variance.r * randomMinus1To1());
    const float g = clamp01(base.g + variance.g * randomMinus1To1());
    const float b = clamp01(base.b + variance.b * randomMinus1To1());
    const float a = clamp01(base.a + variance.a * randomMinus1To1());
    return {r, g, b, a};
}

// The caller must ensure m_count < m_pool.size(), as emit does; there is no check here. The order
// of the random draws matters too: changing it gives different particles for the same generator
// state.
void ParticleSystem::addParticle() {
    Particle& p = m_pool[m_count++];
    p.timeToLive = std::max(m_life + m_lifeVar * randomMinus1To1(), 0.0f);
    p.position = {m_posVar.x * randomMinus1To1(), m_posVar.y * randomMinus1To1()};
    const float angle = (m_angle + m_angleVar * randomMinus1To1()) * kDegreesToRadians;
    const float speed = m_speed + m_speedVar * randomMinus1To1();
    p.velocity = {std::cos(angle) * speed, std::sin(angle) * speed};
    p.color = randomColor(m_startColor, m_startColorVar);
    const Color4F end = randomColor(m_endColor, m_endColorVar);
    p.size = std::max(m_startSize + m_startSizeVar * randomMinus1To1(), 0.0f);
    // With the sentinel, the end size copies the randomized start size, so the size stays constant
    // and no random number is drawn.
    const float endSize = m_endSize == kEndSizeEqualToStartSize
                              ? p.size
                              : std::max(m_endSize + m_endSizeVar * randomMinus1To1(), 0.0f);
    // Rates are total change over lifetime: size 8 to 2 over 2 seconds gives -3 per second. A zero
    // lifetime would divide by zero, so its rates are 0; moveParticles drops such a particle in
    // the same update.
    if (p.timeToLive > 0.0f) {
        p.colorPerSecond = perSecond(p.color, end, p.timeToLive);
        p.sizePerSecond = (endSize - p.size) / p.timeToLive;
    } else {
        p.colorPerSecond = {0.0f, 0.0f, 0.0f, 0.0f};
        p.sizePerSecond = 0.0f;
    }
}

void ParticleSystem::emit(float dt) {
    if (!m_emitting) return;
    // Fractions carry over between frames: 90 per second at 1/60 s adds 1.5, so one particle is
    // born and 0.5 remains.
    m_emitCounter += dt * m_emissionRate;
    while (m_emitCounter >= 1.0f && m_count < m_pool.size()) {
        addParticle();
        m_emitCounter -= 1.0f;
    }
    // A full pool does not save up particles for later.
    if (m_count == m_pool.size()) m_emitCounter = std::min(m_emitCounter, 1.0f);
    m_elapsed += dt;
    // A negative duration emits without end, while 0 stops after the first call.
    if (m_duration >= 0.0f && m_elapsed >= m_duration) stopSystem();
}

void ParticleSystem::moveParticles(float dt) {
    std::size_t i = 0;
    while (i < m_count) {
        Particle& p = m_pool[i];
        p.timeToLive -= dt;
        if (p.timeToLive <= 0.0f) {
            p = m_pool[--m_count];  // the last living particle takes its slot
            // i stays put, because the particle just moved into this slot has not been aged yet.
            continue;
        }
        // Velocity changes before position, so this step's gravity already affects the movement.
        p.velocity += m_gravity * dt;
        p.position += p.velocity * dt;
        p.color = {p.color.r + p.colorPerSecond.r * dt, p.color.g + p.colorPerSecond.g * dt,
                   p.color.b + p.colorPerSecond.b * dt, p.color.a + p.colorPerSecond.a * dt};
        p.size = std::max(p.size + p.sizePerSecond * dt, 0.0f);
        ++i;
    }
}

void ParticleSystem::update(float dt) {
    emit(dt);
    moveParticles(dt);
    if (m_autoRemoveOnFinish && isFinished() && getParent()) {
        removeFromParent();  // may delete this: nothing after it
    }
}

void ParticleSystem::draw(DrawContext& context, const AffineTransform& transform, std::uint8_t opacity,
                          Color3B color) {
    if (opacity == 0) return;
    const TextureId texture = m_texture ? m_texture->getId() : kNoTexture;
    for (std::size_t i = 0; i < m_count; ++i) {
        const Particle& p = m_pool[i];
        // The position is the particle's centre, hence the half-size offset.
        const Rect square(p.position.x - p.size * 0.5f, p.position.y - p.size * 0.5f, p.size, p.size);
        const Color4B tint{toByte(p.color.r, color.r), toByte(p.color.g, color.g), toByte(p.color.b, color.b),
                           toByte(p.color.a, opacity)};
        context.addTexturedRect(texture, transform, square, 0.0f, 0.0f, 1.0f, 1.0f, tint);
    }
}

// ---- ParticleFireworks

ParticleFireworks::ParticleFireworks() : ParticleSystem(100) {
    setDuration(0.3f);
    setEmissionRate(300.0f);
    setLife(1.0f);
    setLifeVar(0.3f);
    setAngle(90.0f);
    setAngleVar(20.0f);
    setSpeed(180.0f);
    setSpeedVar(50.0f);
    setGravity({0.0f, -90.0f});
    setStartSize(8.0f);
    setStartSizeVar(2.0f);
    setEndSize(kEndSizeEqualToStartSize);
    setStartColor({0.5f, 0.5f, 0.5f, 1.0f});
    setStartColorVar({0.5f, 0.5f, 0.5f, 0.1f});
    setEndColor({0.1f, 0.1f, 0.1f, 0.2f});
    setEndColorVar({0.1f, 0.1f, 0.1f, 0.2f});
}

ParticleFireworks* ParticleFireworks::create() {
    return autoreleased(new ParticleFireworks());
}

}  // namespace engine
