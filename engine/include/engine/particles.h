// Particles: short bursts of small coloured squares, such as the paint splash.
//
// A ParticleSystem emits particles from its own origin (so its position is
// where they come from) at a rate for a duration; each flies off at an angle
// and speed, is pulled by gravity and fades from its start colour to its end
// colour over its life. Every value has a variance: the particle gets
// value + variance x r, with r uniform in [-1, 1] from the system's own seeded
// generator, so a run is exactly repeatable. Particles live in the system's
// coordinates and move with it. It is stepped by a per-frame callback, so it
// pauses with its node; when it has stopped emitting and its last particle is
// gone it is finished, and with auto-remove on it takes itself off its parent.
// The pool is sized by the total particle count: no allocation per frame.
// Drawn as one quad per particle, textured with a picture if one is set,
// flat-coloured otherwise. Not a physics effect: particles touch nothing.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/base.h"
#include "engine/geometry.h"
#include "engine/node.h"
#include "engine/texture.h"

namespace engine {

// A colour in floats 0..1, as particles blend through fractions of a step.
// Made from a Color4B implicitly (255 is 1.0).
struct Color4F {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;

    constexpr Color4F() = default;
    constexpr Color4F(float red, float green, float blue, float alpha)
        : r(red), g(green), b(blue), a(alpha) {}
    constexpr Color4F(Color4B c)  // NOLINT(google-explicit-constructor)
        : r(c.r / 255.0f), g(c.g / 255.0f), b(c.b / 255.0f), a(c.a / 255.0f) {}
    constexpr bool operator==(const Color4F&) const = default;
};

class ParticleSystem : public Node {
  public:
    static constexpr float kDurationInfinity = -1.0f;
    // An end size of this value keeps each particle at its start size.
    static constexpr float kEndSizeEqualToStartSize = -1.0f;

    struct Particle {
        Vec2 position;  // in the system's coordinates
        Vec2 velocity;  // points per second
        Color4F color;
        Color4F colorPerSecond;
        float size = 0.0f;
        float sizePerSecond = 0.0f;
        float timeToLive = 0.0f;
    };

    static ParticleSystem* create(int totalParticles);
    const char* getClassName() const override { return "ParticleSystem"; }

    // Emission. The duration is in seconds (kDurationInfinity: until stopped).
    void setDuration(float seconds) { m_duration = seconds; }
    float getDuration() const { return m_duration; }
    void setEmissionRate(float perSecond) { m_emissionRate = perSecond > 0.0f ? perSecond : 0.0f; }
    float getEmissionRate() const { return m_emissionRate; }
    // Sizes the pool (and drops the living particles).
    void setTotalParticles(int count);
    int getTotalParticles() const { return static_cast<int>(m_pool.size()); }
    int getParticleCount() const { return static_cast<int>(m_count); }
    const Particle& getParticle(int index) const { return m_pool[static_cast<std::size_t>(index)]; }

    // Each particle. Angles in degrees, counter-clockwise from the +x axis.
    void setLife(float seconds) { m_life = seconds; }
    void setLifeVar(float seconds) { m_lifeVar = seconds; }
    void setAngle(float degrees) { m_angle = degrees; }
    void setAngleVar(float degrees) { m_angleVar = degrees; }
    void setSpeed(float pointsPerSecond) { m_speed = pointsPerSecond; }
    void setSpeedVar(float pointsPerSecond) { m_speedVar = pointsPerSecond; }
    void setPosVar(Vec2 variance) { m_posVar = variance; }
    // Points per second squared, in the system's coordinates.
    void setGravity(Vec2 gravity) { m_gravity = gravity; }
    Vec2 getGravity() const { return m_gravity; }
    void setStartSize(float points) { m_startSize = points; }
    void setStartSizeVar(float points) { m_startSizeVar = points; }
    void setEndSize(float points) { m_endSize = points; }
    void setEndSizeVar(float points) { m_endSizeVar = points; }
    float getLife() const { return m_life; }
    float getSpeed() const { return m_speed; }
    float getAngle() const { return m_angle; }

    // Colours are clamped to 0..1 per particle after the variance is applied.
    void setStartColor(Color4F color) { m_startColor = color; }
    void setStartColorVar(Color4F color) { m_startColorVar = color; }
    void setEndColor(Color4F color) { m_endColor = color; }
    void setEndColorVar(Color4F color) { m_endColorVar = color; }
    Color4F getStartColor() const { return m_startColor; }
    Color4F getStartColorVar() const { return m_startColorVar; }
    Color4F getEndColor() const { return m_endColor; }
    Color4F getEndColorVar() const { return m_endColorVar; }

    // A picture for every particle, stretched to its size; "" draws flat squares.
    void setTexture(const std::string& filename);
    Texture* getTexture() const { return m_texture.get(); }

    void setAutoRemoveOnFinish(bool remove) { m_autoRemoveOnFinish = remove; }
    bool isAutoRemoveOnFinish() const { return m_autoRemoveOnFinish; }
    // Restarts the generator, for a repeatable burst.
    void setSeed(std::uint32_t seed) { m_random.seed(seed); }

    // Stops emitting; the living particles fly on.
    void stopSystem();
    // Drops every particle and starts emitting again from time 0.
    void resetSystem();
    bool isActive() const { return m_emitting; }
    bool isFinished() const { return !m_emitting && m_count == 0; }

    void update(float dt) override;
    void draw(DrawContext& context, const AffineTransform& transform, std::uint8_t opacity,
              Color3B color) override;

  protected:
    explicit ParticleSystem(int totalParticles);

  private:
    void emit(float dt);
    void addParticle();
    void moveParticles(float dt);
    float randomMinus1To1();
    Color4F randomColor(Color4F base, Color4F variance);

    std::vector<Particle> m_pool;  // the first m_count are alive
    std::size_t m_count = 0;
    std::mt19937 m_random{1u};
    float m_emitCounter = 0.0f;
    float m_elapsed = 0.0f;
    bool m_emitting = true;
    bool m_autoRemoveOnFinish = false;

    float m_duration = kDurationInfinity;
    float m_emissionRate = 10.0f;
    float m_life = 1.0f, m_lifeVar = 0.0f;
    float m_angle = 90.0f, m_angleVar = 0.0f;
    float m_speed = 100.0f, m_speedVar = 0.0f;
    Vec2 m_posVar;
    Vec2 m_gravity;
    float m_startSize = 8.0f, m_startSizeVar = 0.0f;
    float m_endSize = kEndSizeEqualToStartSize, m_endSizeVar = 0.0f;
    Color4F m_startColor, m_startColorVar{0.0f, 0.0f, 0.0f, 0.0f};
    Color4F m_endColor, m_endColorVar{0.0f, 0.0f, 0.0f, 0.0f};
    RefPtr<Texture> m_texture;
};

// The fireworks burst: particles thrown upward in a cone for 0.3 s, falling
// back under gravity, fading from mid grey to a dim end over about a second.
class ParticleFireworks : public ParticleSystem {
  public:
    static ParticleFireworks* create();
    const char* getClassName() const override { return "ParticleFireworks"; }

  protected:
    ParticleFireworks();
};

}  // namespace engine
