// The frame's promises: a tap acts in the frame that delivers it (physics and
// picture), and steady play allocates nothing.
#include <cstddef>
#include <cstdlib>

#include "GameFixture.h"
#include "GameLayer.h"
#include "GameScene.h"
#include "Player.h"
#include "engine/director.h"
#include "engine/sprite.h"

// AddressSanitizer's allocation hooks (every malloc, calloc, realloc and
// operator new goes through them); absent from a build without it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*))
    __attribute__((weak));

using namespace engine;

namespace {

bool g_counting = false;
long long g_allocations = 0;

void countAllocation(const volatile void*, std::size_t) {
    if (g_counting) ++g_allocations;
}

void ignoreFree(const volatile void*) {}

bool installCounter() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                                  __sanitizer_install_malloc_and_free_hooks(countAllocation, ignoreFree) != 0;
    return installed;
}

class FrameBudgetTest : public GameTest {
  protected:
    // Level 801: two long walls and a finish line far up; the car climbs the left wall.
    GameLayer* playClimbingLevel() {
        auto* scene = new GameScene();
        Director::getInstance()->runWithScene(scene);
        scene->onLoadLevel(801);
        scene->release();
        frames(90);  // the countdown lets the car go after one second
        return scene->getGameLayer();
    }

    bool carQuadIsMirrored(const Player& car) const {
        const TextureId carTexture = car.getPlayerSprite()->getTexture()->getId();
        for (const Quad& quad : backend->getLastFrame().quads) {
            if (quad.texture == carTexture) return quad.corners[0].u > quad.corners[1].u;
        }
        ADD_FAILURE() << "the car is not in the frame's draw list";
        return false;
    }
};

TEST_F(FrameBudgetTest, ATapReversesGravityInItsOwnFramesStepAndDrawsTheMirroredCarInThatFrame) {
    GameLayer* layer = playClimbingLevel();
    Player& car = *layer->getPlayer();
    ASSERT_LT(layer->GetWorld()->GetGravity().x, 0.0f);
    ASSERT_LE(car.getPlayerBody()->GetLinearVelocity().x, 0.0f);
    ASSERT_FALSE(carQuadIsMirrored(car));

    press({384.0f, 600.0f});  // delivered, stepped and drawn in this one frame
    EXPECT_GT(layer->GetWorld()->GetGravity().x, 0.0f);
    // The step of this frame already pulled the car to the right.
    EXPECT_GT(car.getPlayerBody()->GetLinearVelocity().x, 0.0f);
    EXPECT_TRUE(car.getPlayerSprite()->isFlippedX());
    EXPECT_TRUE(carQuadIsMirrored(car));

    release({384.0f, 600.0f});
    // In the air now: the second tap's own step turns the car back by one frame of gravity.
    const float before = car.getPlayerBody()->GetLinearVelocity().x;
    press({384.0f, 600.0f});
    EXPECT_LT(layer->GetWorld()->GetGravity().x, 0.0f);
    EXPECT_NEAR(car.getPlayerBody()->GetLinearVelocity().x, before - 700.0f / 60.0f, 0.01f);
    EXPECT_FALSE(carQuadIsMirrored(car));
}

TEST_F(FrameBudgetTest, SteadyClimbingAllocatesNothing) {
    if (!installCounter()) GTEST_SKIP() << "allocations are counted through AddressSanitizer's hooks";
    setTraceSink({});  // a trace sink is fed a record every frame; the game runs without one
    GameLayer* layer = playClimbingLevel();
    frames(60);  // lists grow to their frame's size once
    g_allocations = 0;
    g_counting = true;
    frames(300);
    g_counting = false;
    ASSERT_TRUE(layer->isScheduled("onUpdate"));  // still climbing: nothing ended the level
    EXPECT_EQ(g_allocations, 0);

    // The counter does count: delivering a tap makes the list of listeners to ask.
    g_allocations = 0;
    g_counting = true;
    press({384.0f, 600.0f});
    g_counting = false;
    EXPECT_GT(g_allocations, 0);

    // It counts at malloc: what C code (SDL, Box2D, the C library) allocates is seen too.
    void* (*const volatile allocate)(std::size_t) = std::malloc;
    g_allocations = 0;
    g_counting = true;
    void* block = allocate(40);
    g_counting = false;
    std::free(block);
    EXPECT_EQ(g_allocations, 1);
}

}  // namespace
