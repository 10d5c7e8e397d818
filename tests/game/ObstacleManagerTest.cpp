// The obstacle manager: building with links, the magnet, culling by the level
// position, removal, and no pointer left behind when an obstacle goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "GameConstants.h"
#include "ObstacleFixture.h"
#include "Parsing.h"

using namespace engine;

namespace {

// Feeds obstacles to the manager in a chosen order, runs it, and compares its list, the world and
// the car's pointers with what should be left. Some tests call updateObstacle() alone, others
// play(), which adds the world step, the car and the director's actions. A pointer from place() is
// good only while the manager lists that obstacle, so after a removal the tests compare addresses
// or hold a RefPtr. Creation order matters throughout, because links and wake groups are made from
// what is already listed.
class ObstacleManagerTest : public ObstacleFixture {
  protected:
    // Frames of the manager alone until the magnet switches itself off.
    int framesUntilMagnetOff(float dt) {
        // The loop ends when an update clears this flag on the layer. The cap turns a magnet that
        // never ends into a wrong frame count instead of a hang.
        layer->setBoolMagnet(true);
        int n = 0;
        while (layer->getIsMagnetTouched() && n < 100000) {
            manager->updateObstacle(dt);
            ++n;
        }
        return n;
    }
    // Borrowed pointers in list order. No reference is taken, so an entry goes stale as soon as
    // the manager drops its obstacle.
    std::vector<Obstacle*> listed() const {
        std::vector<Obstacle*> result;
        for (const auto& obstacle : manager->getObstacleArray()) result.push_back(obstacle.get());
        return result;
    }
};

TEST_F(ObstacleManagerTest, UnknownTypesCreateNothingAndLogOneLineNamingTheLevelFile) {
    curLevelNo = 902;
    // Both sides of the known range 1 to 54 (0 and 55), the gap inside it (39 to 41), a negative
    // number and one far outside.
    for (int type : {0, -3, 39, 40, 41, 55, 1000}) {
        SCOPED_TRACE(type);
        // Emptied for each type, so that the count of one line below belongs to this type alone.
        logLines.clear();
        // Counted before the call, so that a body or picture left over from a refused obstacle
        // would show.
        const int bodies = world->GetBodyCount();
        const std::size_t children = layer->getChildrenCount();
        EXPECT_EQ(place(type, {200.0f, 300.0f}), nullptr);
        EXPECT_EQ(manager->getObstacleCount(), 0u);
        EXPECT_EQ(world->GetBodyCount(), bodies);
        EXPECT_EQ(layer->getChildrenCount(), children);
        const auto lines = warningsContaining("LevelData902.xml");
        ASSERT_EQ(lines.size(), 1u);
        // The spaces around the number matter: without them type 0 would be found in the 0 of
        // LevelData902.xml.
        EXPECT_NE(lines[0].find(" " + std::to_string(type) + " "), std::string::npos) << lines[0];
    }
}

TEST_F(ObstacleManagerTest, TheLoaderSkipsUnknownTypesAndReadsOn) {
    layer->LoadLevel(910);
    const auto all = listed();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->getObstacleType(), 3);
    EXPECT_EQ(all[1]->getObstacleType(), 3);
    // Heights in a level file are scaled by 1024/480 when loaded, so 700 becomes about 1493.3
    // points. Finding it here shows that the entry was read in full after unknown ones were
    // skipped.
    EXPECT_FLOAT_EQ(all[1]->get_Position().y, 700.0f * 1024.0f / 480.0f);
    const auto lines = warningsContaining("LevelData910.xml");
    // One warning for each skipped entry, in the order in which the file is read.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("type 40"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("type 0"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("type 55"), std::string::npos) << lines[2];
}

TEST_F(ObstacleManagerTest, ExitsEyesAndMatricesAreLinkedToTheObstaclesListedBeforeThem) {
    Obstacle* lonelyExit = place(18, {200.0f, 100.0f});
    Obstacle* lonelyEye = nullptr;
    // With nothing listed before it, the exit has no entrance to link to, and getdata() falls back
    // to the obstacle itself.
    EXPECT_EQ(lonelyExit->getdata(), lonelyExit);

    // The link is stored on the entrance, although it is the later exit whose creation makes it.
    // The exit itself keeps none.
    Obstacle* entrance = place(17, {200.0f, 200.0f});
    Obstacle* exit = place(18, {600.0f, 900.0f});
    EXPECT_EQ(entrance->getdata(), exit);
    EXPECT_EQ(exit->getLinkedObstacle(), nullptr);

    // Here the link points the other way: the later obstacle, the eye, holds it and the earlier
    // one knows nothing of it.
    Obstacle* thorns = place(15, {200.0f, 400.0f});
    Obstacle* eye = place(49, {200.0f, 300.0f});
    EXPECT_EQ(eye->getLinkedObstacle(), thorns);
    EXPECT_EQ(thorns->getLinkedObstacle(), nullptr);

    // Types 24, 25, 26, 24, 25, 26. Six are placed where a group takes five, so that the limit can
    // be seen.
    std::vector<Obstacle*> bars;
    for (int i = 0; i < 6; ++i)
        bars.push_back(place(24 + i % 3, {200.0f, 500.0f + 20.0f * static_cast<float>(i)}));
    Obstacle* matrix = place(21, {200.0f, 450.0f});
    // One before to five before; the sixth bar is left alone.
    EXPECT_EQ(matrix->getWakeGroup(), (std::vector<Obstacle*>{bars[5], bars[4], bars[3], bars[2], bars[1]}));
    EXPECT_TRUE(eye->getWakeGroup().empty());

    // Emptying the list also takes away every candidate for a link, so the eye placed next stands
    // first again.
    manager->RemoveAllObjects();
    lonelyEye = place(49, {200.0f, 300.0f});
    EXPECT_EQ(lonelyEye->getLinkedObstacle(), nullptr);
    // Only two obstacles stand before the star, so its group has two entries, nearest first, and
    // no null in place of the missing three.
    Obstacle* first = place(31, {200.0f, 300.0f});
    Obstacle* star = place(44, {200.0f, 350.0f});
    EXPECT_EQ(star->getWakeGroup(), (std::vector<Obstacle*>{first, lonelyEye}));
}

TEST_F(ObstacleManagerTest, CullingUsesTheLevelPositionWithItsExactBoundaries) {
    // Without a car body the car counts as being at (0, 0).
    const float hideAbove = GameConstants::kHideAbove;
    // Exactly 640 points under the car is already too far and is removed; the next float towards
    // zero is kept.
    Obstacle* atRemoval = place(3, {200.0f, -640.0f});
    Obstacle* justInside = place(3, {200.0f, std::nextafter(-640.0f, 0.0f)});
    // At the upper limit the boundary is inclusive: an obstacle exactly there is shown, and the
    // next float above is hidden but stays listed.
    Obstacle* atHiding = place(3, {200.0f, hideAbove});
    Obstacle* justAbove = place(3, {200.0f, std::nextafter(hideAbove, 2000.0f)});
    // These two were moved by setPos() as the magnet would do it. The first goes because its level
    // height is -700, though it is drawn at 0; the second is shown for its level height of 1000,
    // though it is drawn at 5000.
    Obstacle* pulledUp = place(31, {200.0f, -700.0f});
    pulledUp->setPos({200.0f, 0.0f});
    Obstacle* pulledDown = place(31, {200.0f, 1000.0f});
    pulledDown->setPos({200.0f, 5000.0f});
    manager->updateObstacle(kDt);

    EXPECT_EQ(listed(), (std::vector<Obstacle*>{justInside, atHiding, justAbove, pulledDown}));
    (void)atRemoval;
    (void)pulledUp;
    EXPECT_TRUE(atHiding->getObstacleSprite()->isVisible());
    EXPECT_TRUE(atHiding->GetObstacleBody()->IsEnabled());
    EXPECT_FALSE(justAbove->getObstacleSprite()->isVisible());
    EXPECT_FALSE(justAbove->GetObstacleBody()->IsEnabled());
    EXPECT_TRUE(pulledDown->getObstacleSprite()->isVisible());
}

TEST_F(ObstacleManagerTest, RemovalFollowsTheCarAndHiddenObstaclesComeBackWhenItClimbs) {
    putCarAt({384.0f, 640.0f});
    // 640 points under the car, so the first pass removes it. The other is 1360 above and only
    // hidden; once the car is at 1280 the distance is 720 and it is shown.
    Obstacle* atFloor = place(3, {200.0f, 0.0f});
    Obstacle* far = place(3, {200.0f, 2000.0f});
    play();
    EXPECT_EQ(listed(), (std::vector<Obstacle*>{far}));
    EXPECT_FALSE(far->getObstacleSprite()->isVisible());
    (void)atFloor;
    car->getPlayerBody()->SetTransform(b2Vec2(12.0f, 40.0f), 0.0f);  // y 1280
    play();
    EXPECT_TRUE(far->getObstacleSprite()->isVisible());
    EXPECT_TRUE(far->GetObstacleBody()->IsEnabled());
}

// The pass looks only at the obstacles in reach and at those changed from
// outside; every obstacle must still end each frame as a pass over the whole
// list would leave it, while the car climbs, goes back down (a checkpoint),
// and wakes a sleeper far above.
TEST_F(ObstacleManagerTest, AFrameLooksAtWhatIsInReachAndLeavesEveryObstacleAsAFullPassWould) {
    putCarAt({384.0f, 640.0f});
    std::vector<RefPtr<Obstacle>> bins;  // held here, so that those destroyed can still be asked
    // Listed out of height order, as level files do at places.
    for (int i = 0; i < 300; ++i)
        bins.emplace_back(place(3, {200.0f, static_cast<float>((i * 37) % 300) * 100.0f}));
    Obstacle* sleeper = place(15, {600.0f, 20050.0f});
    // Removal cannot be undone, so it is judged by the highest point the car has reached, while
    // showing and hiding follow where the car is now.
    float highest = 0.0f;
    const auto check = [&](float carY) {
        highest = std::max(highest, carY);
        for (const RefPtr<Obstacle>& bin : bins) {
            if (bin->get_Position().y - highest <= -GameConstants::kRemoveBelow) {
                EXPECT_FALSE(bin->isShown());  // destroyed when the car passed it
                continue;
            }
            // Bins are not dormant, so being shown and being touchable must agree. A dormant type
            // could be shown and still not be touchable.
            const bool inReach = bin->get_Position().y - carY <= GameConstants::kHideAbove;
            SCOPED_TRACE(bin->get_Position().y);
            EXPECT_EQ(bin->isShown(), inReach);
            EXPECT_EQ(bin->isTouchable(), inReach);
        }
    };
    const auto carTo = [&](float y) {
        car->getPlayerBody()->SetTransform(b2Vec2(12.0f, y / GameConstants::kPointsPerMetre), 0.0f);
        play();
    };
    play();
    check(640.0f);
    // Only the bodies in reach are in the world: 17 bins and the car.
    EXPECT_EQ(world->GetBodyCount(), 18);
    // From 15000 the car drops to 4000. Bins up to 14300 were destroyed on the way up and must not
    // return, and those from 14400 on that were just shown must be hidden again.
    for (float y : {1280.0f, 5000.0f, 9000.0f, 15000.0f, 4000.0f, 12000.0f}) {
        SCOPED_TRACE(y);
        carTo(y);
        check(y);
        EXPECT_LE(manager->getObstacleCount(), 301u);
    }
    // Woken far above: it blinks there hidden, switched off again by each pass.
    EXPECT_FALSE(sleeper->isShown());
    // Set by hand in place of a touched eye, since the sleeper is far out of the car's reach.
    car->m_wakeObstacle = sleeper;
    play();  // the car wakes it after the frame's pass
    EXPECT_TRUE(sleeper->isTouchable());
    EXPECT_TRUE(sleeper->isBusy());
    // A third of a second, enough for the blink to end. The actions run in the director's frame,
    // so they go on although the obstacle is hidden.
    for (int i = 0; i < 20; ++i) {
        play();
        EXPECT_FALSE(sleeper->isTouchable());
    }
    EXPECT_FALSE(sleeper->isBusy());
    EXPECT_FALSE(sleeper->isShown());
    // Once in reach it comes back touchable: it was woken.
    carTo(19500.0f);
    EXPECT_TRUE(sleeper->isShown());
    EXPECT_TRUE(sleeper->isTouchable());
}

TEST_F(ObstacleManagerTest, NeighboursRemovedInOneFrameAreAllRemoved) {
    // Two used pickups side by side, one bin removed for its height, and a used pickup at the very
    // end. A pass that skipped the entry after each removal would leave the second one listed.
    Obstacle* a = place(31, {200.0f, 100.0f});
    Obstacle* b = place(31, {200.0f, 120.0f});
    Obstacle* keep1 = place(3, {200.0f, 140.0f});
    place(3, {200.0f, -900.0f});
    Obstacle* c = place(32, {200.0f, 160.0f});
    Obstacle* keep2 = place(3, {200.0f, 180.0f});
    Obstacle* d = place(32, {200.0f, 200.0f});
    // A touch only marks these types as used up. They stay listed, and the pointers good, until
    // the update below.
    for (Obstacle* used : {a, b, c, d}) used->onBeginTouchObstacle();
    manager->updateObstacle(kDt);
    EXPECT_EQ(listed(), (std::vector<Obstacle*>{keep1, keep2}));
    EXPECT_TRUE(keep1->GetObstacleBody()->IsEnabled());
    EXPECT_TRUE(keep2->GetObstacleBody()->IsEnabled());
}

TEST_F(ObstacleManagerTest, TheMagnetPullsPickupsInReachTwentyPointsAFrame) {
    putCarAt({384.0f, 640.0f});
    const Vec2 c{384.0f, 640.0f};
    // Offsets are from the car. For the first row the direction is (300, 400) / 500 = (0.6, 0.8),
    // so a pull of 20 points is (12, 16) and leaves (288, 384).
    const struct {
        int type;
        Vec2 offset;
        Vec2 after;
    } cases[] = {
        {31, {300.0f, 400.0f}, {288.0f, 384.0f}},    // distance 500
        {37, {-444.0f, 592.0f}, {-432.0f, 576.0f}},  // distance 740 exactly
        {32, {445.0f, 592.0f}, {445.0f, 592.0f}},    // just out of reach
        {38, {0.0f, 0.0f}, {0.0f, 0.0f}},            // on the car: no direction to pull in
        {33, {300.0f, 400.0f}, {300.0f, 400.0f}},    // not a pickup
        {3, {-300.0f, 400.0f}, {-300.0f, 400.0f}},
    };
    std::vector<Obstacle*> placed;
    for (const auto& row : cases) placed.push_back(place(row.type, c + row.offset));
    layer->setBoolMagnet(true);
    manager->updateObstacle(kDt);
    for (std::size_t i = 0; i < placed.size(); ++i) {
        SCOPED_TRACE(i);
        // The magnet moves the picture but not the level position, by which the obstacle is
        // culled.
        EXPECT_EQ(placed[i]->get_ObstacleSpritePosition(), c + cases[i].after);
        EXPECT_EQ(placed[i]->get_Position(), c + cases[i].offset);
    }
    // The body has to follow the picture, or the car would touch the pickup where it no longer is:
    // 384 + 288 = 672 and 640 + 384 = 1024 points, at 32 to the metre.
    const b2Vec2 body = placed[0]->GetBodyPos();
    EXPECT_FLOAT_EQ(body.x * 32.0f, 672.0f);
    EXPECT_FLOAT_EQ(body.y * 32.0f, 1024.0f);
    EXPECT_FLOAT_EQ(manager->getMagnetTimer(), kDt);  // counted once, not once per obstacle
}

TEST_F(ObstacleManagerTest, TheMagnetLastsFiveSecondsHoweverManyObstaclesAreListed) {
    const struct {
        int listed;
        float dt;
    } cases[] = {
        {1, 1.0f / 60.0f}, {50, 1.0f / 60.0f}, {100, 1.0f / 60.0f}, {400, 1.0f / 60.0f}, {50, 1.0f / 30.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.listed << " at " << c.dt);
        manager->RemoveAllObjects();
        for (int i = 0; i < c.listed; ++i) place(28, {200.0f, 10.0f * static_cast<float>(i)});
        const int n = framesUntilMagnetOff(c.dt);
        // Five seconds are about 300 frames at 1/60 and 150 at 1/30; two frames are allowed for
        // float sums. A timer advanced once per obstacle would end after 6 frames with 50 listed.
        EXPECT_NEAR(n * static_cast<double>(c.dt), 5.0, 2.0 * static_cast<double>(c.dt));
        EXPECT_EQ(manager->getMagnetTimer(), 0.0f);
    }
}

TEST_F(ObstacleManagerTest, TheFrameInWhichTheMagnetRunsOutPullsEveryPickupAlike) {
    std::vector<Obstacle*> pickups;
    for (int i = 0; i < 4; ++i) pickups.push_back(place(31, {300.0f, 400.0f}));
    layer->setBoolMagnet(true);
    // Half a frame short of the end, so the next update crosses five seconds. If the flag were
    // cleared and read again within the pass, only some of the four pickups would move.
    manager->setMagnetTimer(5.0f - 0.5f * kDt);
    manager->updateObstacle(kDt);
    EXPECT_FALSE(layer->getIsMagnetTouched());
    EXPECT_EQ(manager->getMagnetTimer(), 0.0f);
    for (const Obstacle* pickup : pickups)
        EXPECT_EQ(pickup->get_ObstacleSpritePosition(), Vec2(288.0f, 384.0f));
    // The magnet is off now, so a second update must leave the pickups where the last pull put
    // them.
    manager->updateObstacle(kDt);
    for (const Obstacle* pickup : pickups)
        EXPECT_EQ(pickup->get_ObstacleSpritePosition(), Vec2(288.0f, 384.0f));
}

TEST_F(ObstacleManagerTest, ACopyOfTheListSharesTheObstaclesButNotTheList) {
    Obstacle* bin = place(3, {200.0f, 300.0f});
    place(31, {200.0f, 400.0f});
    auto copy = manager->getObstacleArray();
    EXPECT_EQ(copy.front().get(), bin);
    // One reference from the manager's list and one from the copy. Clearing the copy gives back
    // its own and leaves the manager's list whole.
    EXPECT_EQ(bin->getReferenceCount(), 2u);
    copy.clear();
    EXPECT_EQ(manager->getObstacleCount(), 2u);
    EXPECT_EQ(bin->getReferenceCount(), 1u);
}

TEST_F(ObstacleManagerTest, RemoveAllObjectsEmptiesTheWorldAndTheLayerAndForgetsTheCarsTargets) {
    putCarAt({384.0f, 640.0f});
    // Counted after the car has its body and before any obstacle, so the same numbers must come
    // back after the removal.
    const int bodies = world->GetBodyCount();
    const std::size_t children = layer->getChildrenCount();
    Obstacle* entrance = place(17, {384.0f, 640.0f});
    Obstacle* exit = place(18, {384.0f, 1200.0f});
    place(15, {200.0f, 700.0f});
    Obstacle* eye = place(49, {200.0f, 600.0f});
    touch(entrance);
    touch(eye);
    ASSERT_EQ(car->m_endObstacle, exit);
    ASSERT_NE(car->m_wakeObstacle, nullptr);
    // Filled by hand, because no matrix is touched here. The car holds plain pointers, which would
    // dangle if the manager did not clear them.
    car->m_wakeGroup = {exit, eye};
    manager->RemoveAllObjects();
    EXPECT_EQ(manager->getObstacleCount(), 0u);
    EXPECT_EQ(world->GetBodyCount(), bodies);
    EXPECT_EQ(layer->getChildrenCount(), children);
    EXPECT_EQ(car->m_endObstacle, nullptr);
    EXPECT_EQ(car->m_wakeObstacle, nullptr);
    EXPECT_TRUE(car->m_wakeGroup.empty());
    play(70);  // the teleport ends with nothing to go to

    // The manager must still work after being emptied: a new obstacle is listed and switched on by
    // the next pass.
    Obstacle* again = place(3, {200.0f, 700.0f});
    play();
    EXPECT_TRUE(again->GetObstacleBody()->IsEnabled());
}

// Each target below is left 640 points under the car, so the manager destroys
// it in the very update that comes before the car acts on it.
TEST_F(ObstacleManagerTest, AWakeTargetDestroyedBeforeTheCarActsLeavesNoPointerBehind) {
    putCarAt({384.0f, 2000.0f});
    Obstacle* sunken = place(15, {200.0f, 200.0f});
    Obstacle* eye = place(49, {384.0f, 2000.0f});
    // Bars 0 and 2 lie far under the car and 1, 3 and 4 above it. The group is listed nearest
    // first, so the lost ones are its third and last entries, and taking them out must not disturb
    // the rest.
    std::vector<Obstacle*> bars = {place(24, {200.0f, 300.0f}), place(25, {200.0f, 2100.0f}),
                                   place(26, {200.0f, 400.0f}), place(24, {200.0f, 2150.0f}),
                                   place(25, {200.0f, 2200.0f})};
    Obstacle* matrix = place(22, {384.0f, 2000.0f});
    touch(eye);
    touch(matrix);
    ASSERT_EQ(car->m_wakeObstacle, sunken);
    ASSERT_EQ(car->m_wakeGroup.size(), 5u);

    play();
    EXPECT_EQ(car->m_wakeObstacle, nullptr);
    EXPECT_TRUE(car->m_wakeGroup.empty());  // what was left has been woken
    // The eye and the matrix are used up by the touch and go in the same update as the sunken
    // targets.
    EXPECT_EQ(listed(), (std::vector<Obstacle*>{bars[1], bars[3], bars[4]}));
    for (Obstacle* bar : listed()) {
        EXPECT_TRUE(bar->GetObstacleBody()->IsEnabled());
        EXPECT_EQ(bar->getObstacleSprite()->getOpacity(), 255);
    }
}

TEST_F(ObstacleManagerTest, AnExitDestroyedDuringTheTeleportIsForgottenByCarAndEntrance) {
    putCarAt({384.0f, 2000.0f});
    Obstacle* entrance = place(17, {384.0f, 2000.0f});
    Obstacle* sunkenExit = place(18, {384.0f, 100.0f});
    touch(entrance);
    ASSERT_EQ(car->m_endObstacle, sunkenExit);
    // The exit is 1900 points under the car, so this first frame destroys it while the teleport is
    // still running.
    play();
    EXPECT_EQ(car->m_endObstacle, nullptr);
    // The entrance loses its link as well, so getdata() gives the entrance itself and the teleport
    // still has a place to end.
    EXPECT_EQ(entrance->getLinkedObstacle(), nullptr);
    EXPECT_EQ(entrance->getdata(), entrance);
    play(70);  // the animation ends with the car back on the entrance
    EXPECT_NE(car->getPlayerBody(), nullptr);
}

}  // namespace
