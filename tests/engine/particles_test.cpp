// Particles: the fireworks burst as the paint station uses it, its colours,
// gravity, repeatability, pausing and removal when done.
#include <gtest/gtest.h>

#include <vector>

#include "engine/director.h"
#include "engine/particles.h"
#include "engine/scene.h"
#include "engine_fixture.h"

using namespace engine;

namespace {

// Steps particle systems through frames in a running scene, then checks the particles they hold or
// the quads the backend received. Each test sets its system up before adding it to the scene, and
// only then runs frames. blueSplash supplies a burst of fixed colour pulled sideways, and
// positions copies out where its particles are, so that two moments or two systems can be
// compared.
class ParticlesTest : public engine_test::EngineFixture {
  protected:
    // The blue paint splash on a right-hand wall.
    static ParticleFireworks* blueSplash() {
        ParticleFireworks* splash = ParticleFireworks::create();
        const Color4B blue{0, 0, 255, 255};
        // Equal start and end colours with zero variances keep a particle exactly blue at any age,
        // which the exact colour check on the quads needs.
        splash->setStartColor(blue);
        splash->setStartColorVar(Color4B{0, 0, 0, 0});
        splash->setEndColor(blue);
        splash->setEndColorVar(Color4B{0, 0, 0, 0});
        splash->setGravity({7500.0f, 0.0f});
        splash->setPosition(400.0f, 300.0f);
        return splash;
    }
    static std::vector<Vec2> positions(const ParticleSystem* system) {
        std::vector<Vec2> result;
        for (int i = 0; i < system->getParticleCount(); ++i)
            result.push_back(system->getParticle(i).position);
        return result;
    }
};

TEST_F(ParticlesTest, FireworksBurstEndsAndRemovesItselfFromItsParent) {
    Scene* scene = runScene();
    ParticleFireworks* fireworks = ParticleFireworks::create();
    fireworks->setAutoRemoveOnFinish(true);
    scene->addChild(fireworks, 3);
    EXPECT_GT(fireworks->getDuration(), 0.0f) << "a burst, not an endless fountain";

    frames(6);
    const int early = fireworks->getParticleCount();
    EXPECT_GT(early, 0);
    int most = early;
    int framesRun = 6;
    // The child count is tested before fireworks is used, so the pointer is followed only while
    // the scene still holds the node. The cap of 600 frames turns a burst that never ends into a
    // failure instead of a hang.
    while (scene->getChildrenCount() > 0 && framesRun < 600) {
        most = std::max(most, fireworks->getParticleCount());
        EXPECT_LE(fireworks->getParticleCount(), fireworks->getTotalParticles());
        frames(1);
        ++framesRun;
    }
    EXPECT_EQ(scene->getChildrenCount(), 0u) << "removed by itself once the last particle died";
    // The count must still rise after the sixth frame: the burst is emitted over time, not all at
    // once.
    EXPECT_GT(most, early);
    EXPECT_LT(framesRun, 180) << "about a second and a half: duration plus the longest life";
}

TEST_F(ParticlesTest, WithoutAutoRemoveAFinishedSystemStays) {
    Scene* scene = runScene();
    ParticleFireworks* fireworks = ParticleFireworks::create();
    scene->addChild(fireworks);
    frames(300);
    EXPECT_TRUE(fireworks->isFinished());
    EXPECT_EQ(scene->getChildrenCount(), 1u);
    // A finished system that stayed in the scene can be started again without being added again.
    fireworks->resetSystem();
    frames(2);
    EXPECT_GT(fireworks->getParticleCount(), 0);
}

TEST_F(ParticlesTest, SplashIsDrawnInItsColoursAndFallsTowardsTheWall) {
    Scene* scene = runScene();
    ParticleFireworks* splash = blueSplash();
    scene->addChild(splash, 3);
    frames(3);
    const std::vector<Quad>& quads = backend().getLastFrame().quads;
    // One quad for each particle holds only because nothing else in this scene draws.
    ASSERT_EQ(static_cast<int>(quads.size()), splash->getParticleCount());
    for (const Quad& quad : quads) {
        EXPECT_EQ(quad.texture, kNoTexture);
        EXPECT_EQ(quad.corners[0].color, (Color4B{0, 0, 255, 255}));
    }
    const float before = splash->getParticle(0).velocity.x;
    frames(6);
    // Six frames of 1/60 s at 7500 add 750 to the speed; the factor 0.99 leaves room for rounding,
    // so at least 742.5 is asked for. Index 0 must still be the same particle as before.
    EXPECT_GT(splash->getParticle(0).velocity.x, before + 6.0f * 7500.0f / 60.0f * 0.99f);

    // Purple, as the second paint colour: every variance the same colour.
    ParticleFireworks* purple = ParticleFireworks::create();
    // Red may vary from 40 - 40 = 0 to 40 + 40 = 80, green stays exactly 0, and blue could reach
    // 205 + 205 = 410, so it has to be clamped to 1.
    const Color4B violet{40, 0, 205, 255};
    purple->setStartColor(violet);
    purple->setStartColorVar(violet);
    purple->setEndColor(violet);
    purple->setEndColorVar(violet);
    scene->addChild(purple);
    frames(2);
    ASSERT_GT(purple->getParticleCount(), 0);
    for (int i = 0; i < purple->getParticleCount(); ++i) {
        const Color4F c = purple->getParticle(i).color;
        EXPECT_LE(c.r, 80.0f / 255.0f + 1e-4f);
        EXPECT_EQ(c.g, 0.0f);
        for (float channel : {c.r, c.b, c.a}) {
            EXPECT_GE(channel, 0.0f);
            EXPECT_LE(channel, 1.0f) << "a variance as large as the colour is clamped";
        }
    }
}

TEST_F(ParticlesTest, SameSeedSameBurst) {
    Scene* scene = runScene();
    ParticleFireworks* a = blueSplash();
    ParticleFireworks* b = blueSplash();
    a->setSeed(7u);
    b->setSeed(7u);
    scene->addChild(a);
    scene->addChild(b);
    frames(10);
    // Two empty lists would compare equal, so without this the next check could pass with no
    // particles at all.
    ASSERT_GT(a->getParticleCount(), 0);
    EXPECT_EQ(positions(a), positions(b));
}

TEST_F(ParticlesTest, PausedSystemStandsStill) {
    Scene* scene = runScene();
    ParticleFireworks* splash = blueSplash();
    scene->addChild(splash);
    frames(4);
    const std::vector<Vec2> before = positions(splash);
    splash->pause();
    frames(30);
    EXPECT_EQ(positions(splash), before);
    splash->resume();
    frames(1);
    EXPECT_NE(positions(splash), before);
}

TEST_F(ParticlesTest, TexturedParticlesUseThePicture) {
    Scene* scene = runScene();
    ParticleSystem* system = ParticleSystem::create(5);
    system->setTexture("button.png");
    system->setEmissionRate(600.0f);
    scene->addChild(system);
    frames(2);
    // At 600 a second two frames call for about 20 particles, four times what the pool of 5 can
    // hold.
    ASSERT_EQ(system->getParticleCount(), 5) << "the pool caps the count";
    const TextureId picture = system->getTexture()->getId();
    for (const Quad& quad : backend().getLastFrame().quads) EXPECT_EQ(quad.texture, picture);
}

}  // namespace
