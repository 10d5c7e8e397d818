// The obstacle catalogue: pictures, classes, sensor bodies, visibility,
// moving, links and destruction.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <set>

#include "ObstacleFixture.h"

using namespace engine;

namespace {

// Builds obstacles type by type and reads back what each was given, without running a frame, so
// the state seen is what construction or the last call left. Sweeps go over the numbers 1 to 54
// without the gap 39 to 41, and tables of literal values pin chosen types. Pictures and level
// positions are in points, Box2D bodies in metres, at 32 points to the metre. The last test needs
// no scene: it parses the table in docs/levels.md and compares it with the catalogue, so a change
// to either has to be made in both.
std::vector<int> knownTypes() {
    std::vector<int> types;
    for (int type = 1; type <= 54; ++type) {
        if (type < 39 || type > 41) types.push_back(type);
    }
    return types;
}

// The value that the body and its fixture must both carry as Box2D user data, so that the obstacle
// can be found again from either of them.
std::uintptr_t ownerOf(Obstacle* obstacle) {
    return obstacle->getBodyOwner().userData();
}

class ObstacleTest : public ObstacleFixture {};

TEST_F(ObstacleTest, EveryTypeHasItsPictureOnTheLayerAndOneSwitchedOffSensor) {
    // 54 numbers less the three of the gap. This guards the helper itself, since a shorter list
    // would make the sweeps pass while testing less.
    ASSERT_EQ(knownTypes().size(), 51u);
    for (int type : knownTypes()) {
        SCOPED_TRACE(type);
        Obstacle* obstacle = place(type, {200.0f, 500.0f});
        ASSERT_NE(obstacle, nullptr);
        EXPECT_TRUE(Obstacle::isKnownType(type));
        const Sprite* picture = obstacle->getObstacleSprite();
        ASSERT_NE(picture, nullptr);
        ASSERT_NE(picture->getTexture(), nullptr) << "missing picture";
        EXPECT_GT(picture->getContentSize().width, 0.0f);
        EXPECT_TRUE(isChildOfLayer(picture));
        EXPECT_EQ(picture->getLocalZOrder(), 0);
        EXPECT_EQ(picture->getPosition(), Vec2(200.0f, 500.0f));

        // The body is made by the first call that needs it, and this is that call.
        b2Body* body = obstacle->GetObstacleBody();
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->GetType(), b2_staticBody);
        EXPECT_TRUE(body->IsFixedRotation());
        // A new obstacle cannot be touched until it is shown for the first time.
        EXPECT_FALSE(body->IsEnabled());
        EXPECT_EQ(body->GetUserData().pointer, ownerOf(obstacle));
        // The way back from a body to its owner. Exactly one of the three kinds may answer, since
        // the other two must be null for an obstacle.
        ASSERT_NE(BodyOwner::of(*body), nullptr);
        EXPECT_EQ(BodyOwner::of(*body)->obstacle(), obstacle);
        EXPECT_EQ(BodyOwner::of(*body)->car(), nullptr);
        EXPECT_EQ(BodyOwner::of(*body)->wall(), nullptr);
        // One fixture only, and a sensor: it reports contacts but pushes nothing away.
        b2Fixture* fixture = body->GetFixtureList();
        ASSERT_NE(fixture, nullptr);
        EXPECT_EQ(fixture->GetNext(), nullptr);
        EXPECT_TRUE(fixture->IsSensor());
        EXPECT_EQ(fixture->GetUserData().pointer, ownerOf(obstacle));
        EXPECT_FLOAT_EQ(fixture->GetFriction(), 0.2f);
        EXPECT_FLOAT_EQ(fixture->GetDensity(), 0.0f);
    }
    // No frame has run, so nothing was culled and all of them are still listed.
    EXPECT_EQ(manager->getObstacleCount(), 51u);
}

// An edge of half width 89 is 178 points wide and has no height, so its last field is 0. A box of
// 0.625 by 1.5 metres is 40 by 96 points in full. The class is 0 for a pickup, 1 for a hazard and
// 2 for a special.
struct ShapeCase {
    int type;
    const char* picture;
    int obstacleClass;
    bool isEdge;
    float halfWidth;  // metres for a box, points for an edge
    float halfHeight;
};

TEST_F(ObstacleTest, PicturesClassesAndSensorSizesFollowTheTable) {
    const ShapeCase cases[] = {
        {1, "OBSTACLE/Stop.png", 1, true, 89.0f, 0.0f},
        {2, "OBSTACLE/Scooter.png", 1, false, 0.625f, 1.5f},
        {4, "OBSTACLE/TeleBooth.png", 1, false, 1.6875f, 0.875f},
        {7, "OBSTACLE/TrafficSignal.png", 1, true, 168.5f, 0.0f},
        {11, "OBSTACLE/Fence.png", 1, false, 0.625f, 2.8125f},
        {15, "OBSTACLE/Thorns.png", 2, false, 0.25f, 1.0f},
        {16, "OBSTACLE/Bridge.png", 1, true, 324.0f, 0.0f},
        {18, "OBSTACLE/Subway.png", 2, false, 1.25f, 0.4375f},
        {24, "OBSTACLE/BlurBarDark.png", 2, false, 0.1875f, 0.1875f},
        {27, "ASSET_OBSTACLE/CheckPointEnable.png", 2, false, 1.5625f, 0.125f},
        {32, "OBSTACLE/Collectable2.png", 0, false, 0.1875f, 0.1875f},
        {38, "OBSTACLE/20.png", 0, false, 0.3125f, 0.3125f},
        {44, "ASSET_OBSTACLE/StarBlurMatrix.png", 2, false, 0.9375f, 0.1875f},
        {49, "OBSTACLE/MonsterEye.png", 2, false, 0.4375f, 0.4375f},
        {53, "ASSET_OBSTACLE/x8.png", 2, false, 1.875f, 0.125f},
        {54, "ASSET_OBSTACLE/DragonPower.png", 2, false, 0.625f, 0.625f},
    };
    // Exactly 3 and 20 metres, so the body position can be compared without a tolerance. An x of
    // 96 also selects the left-hand picture of type 38.
    const Vec2 at{96.0f, 640.0f};
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.type);
        Obstacle* obstacle = place(c.type, at);
        EXPECT_EQ(pictureOf(obstacle), c.picture);
        EXPECT_EQ(obstacle->getObstacleClass(), c.obstacleClass);
        const b2Body* body = obstacle->GetObstacleBody();
        const b2Shape* shape = body->GetFixtureList()->GetShape();
        if (c.isEdge) {
            ASSERT_EQ(shape->GetType(), b2Shape::e_edge);
            const auto* edge = static_cast<const b2EdgeShape*>(shape);
            // An edge keeps its body at the origin and has the world position in its vertices; a
            // box has its body at the obstacle and vertices around that centre.
            EXPECT_EQ(body->GetPosition(), b2Vec2(0.0f, 0.0f));
            EXPECT_FLOAT_EQ(edge->m_vertex1.x * 32.0f, at.x - c.halfWidth);
            EXPECT_FLOAT_EQ(edge->m_vertex2.x * 32.0f, at.x + c.halfWidth);
            EXPECT_FLOAT_EQ(edge->m_vertex1.y * 32.0f, at.y);
        } else {
            ASSERT_EQ(shape->GetType(), b2Shape::e_polygon);
            // The cast is valid only because the shape type was asserted just before.
            const auto* box = static_cast<const b2PolygonShape*>(shape);
            EXPECT_EQ(body->GetPosition(), b2Vec2(3.0f, 20.0f));
            // The box is centred on its body, so the largest x and y among the vertices are its
            // half width and half height.
            float maxX = 0.0f, maxY = 0.0f;
            for (int i = 0; i < box->m_count; ++i) {
                maxX = std::max(maxX, box->m_vertices[i].x);
                maxY = std::max(maxY, box->m_vertices[i].y);
            }
            EXPECT_EQ(box->m_count, 4);
            EXPECT_FLOAT_EQ(maxX, c.halfWidth);
            EXPECT_FLOAT_EQ(maxY, c.halfHeight);
        }
    }
}

TEST_F(ObstacleTest, AStopAt300By2000IsAnEdgeAcrossItsWidthFromABodyAtTheOrigin) {
    Obstacle* stop = place(1, {300.0f, 2000.0f});
    const b2Body* body = stop->GetObstacleBody();
    EXPECT_EQ(body->GetPosition(), b2Vec2(0.0f, 0.0f));
    const auto* edge = static_cast<const b2EdgeShape*>(body->GetFixtureList()->GetShape());
    // 300 - 89 = 211 and 300 + 89 = 389 points, divided by 32 for metres.
    EXPECT_EQ(edge->m_vertex1, b2Vec2(211.0f / 32.0f, 2000.0f / 32.0f));
    EXPECT_EQ(edge->m_vertex2, b2Vec2(389.0f / 32.0f, 2000.0f / 32.0f));
    // For an edge the body position says nothing about where the obstacle stands; get_Position()
    // has to be asked for that.
    EXPECT_EQ(stop->GetBodyPos(), b2Vec2(0.0f, 0.0f));
}

TEST_F(ObstacleTest, PointTokensPickTheirPictureByTheSideTheyStandOn) {
    // 160 still counts as the left side and 161 as the right. The last row is a pickup with a
    // single picture, which stays the same on either side.
    const struct {
        int type;
        float x;
        const char* picture;
    } cases[] = {
        {37, 160.0f, "OBSTACLE/10.png"},
        {37, 161.0f, "OBSTACLE/10copy.png"},
        {37, 0.0f, "OBSTACLE/10.png"},
        {38, 160.0f, "OBSTACLE/20.png"},
        {38, 161.0f, "OBSTACLE/20copy.png"},
        {38, 700.0f, "OBSTACLE/20copy.png"},
        {31, 700.0f, "OBSTACLE/Collectable1.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " at " << c.x);
        EXPECT_EQ(pictureOf(place(c.type, {c.x, 300.0f})), c.picture);
    }
}

TEST_F(ObstacleTest, OnlyFlipTypeOneMirrorsThePicture) {
    EXPECT_TRUE(place(9, {200.0f, 300.0f}, 1)->getObstacleSprite()->isFlippedX());
    EXPECT_FALSE(place(9, {200.0f, 300.0f}, 0)->getObstacleSprite()->isFlippedX());
    // The flag is compared with 1, not taken as true or false, so a 2 in a level file mirrors
    // nothing.
    EXPECT_FALSE(place(9, {200.0f, 300.0f}, 2)->getObstacleSprite()->isFlippedX());
}

TEST_F(ObstacleTest, HidingSwitchesOffAndShowingSwitchesOnButNotTheDormantTypes) {
    for (int type : knownTypes()) {
        SCOPED_TRACE(type);
        Obstacle* obstacle = place(type, {200.0f, 300.0f});
        // Written out here rather than asked of the obstacle, so that a type losing or gaining its
        // dormant state is noticed.
        const bool dormant = type == 15 || type == 24 || type == 25 || type == 26;
        EXPECT_EQ(obstacle->isDormant(), dormant);
        // Shown first, because a new body is switched off anyway and hiding it would prove
        // nothing. A dormant type becomes visible here while its body stays off.
        obstacle->UnHideObstacle();
        EXPECT_TRUE(obstacle->getObstacleSprite()->isVisible());
        EXPECT_EQ(obstacle->GetObstacleBody()->IsEnabled(), !dormant);
        obstacle->HideObstacle();
        EXPECT_FALSE(obstacle->getObstacleSprite()->isVisible());
        EXPECT_FALSE(obstacle->GetObstacleBody()->IsEnabled());
    }
}

TEST_F(ObstacleTest, ThornsAreFaintAndAWokenOneStaysTouchableAfterBeingHidden) {
    Obstacle* thorns = place(15, {200.0f, 300.0f});
    EXPECT_EQ(thorns->getObstacleSprite()->getOpacity(), 100);
    EXPECT_EQ(place(14, {200.0f, 300.0f})->getObstacleSprite()->getOpacity(), 255);
    thorns->UnHideObstacle();
    EXPECT_FALSE(thorns->GetObstacleBody()->IsEnabled());
    // What the car does to wake it.
    thorns->GetObstacleBody()->SetEnabled(true);
    // Hiding switches the body off again, so the waking has to be remembered apart from the body's
    // state. Otherwise the next show would treat the thorns as dormant once more.
    thorns->HideObstacle();
    thorns->UnHideObstacle();
    EXPECT_TRUE(thorns->GetObstacleBody()->IsEnabled());
}

TEST_F(ObstacleTest, SetPosMovesBodyAndPictureButNotTheLevelPosition) {
    Obstacle* pickup = place(31, {200.0f, 300.0f});
    // Turned first, so that the check below can tell a kept angle from one reset to zero.
    pickup->GetObstacleBody()->SetTransform(pickup->GetObstacleBody()->GetPosition(), 0.5f);
    pickup->setPos({64.0f, 96.0f});
    EXPECT_EQ(pickup->GetBodyPos(), b2Vec2(2.0f, 3.0f));
    EXPECT_FLOAT_EQ(pickup->GetObstacleBody()->GetAngle(), 0.5f);
    EXPECT_EQ(pickup->get_ObstacleSpritePosition(), Vec2(64.0f, 96.0f));
    // The level position stays as built, because culling goes by it even when a pickup has been
    // pulled away.
    EXPECT_EQ(pickup->get_Position(), Vec2(200.0f, 300.0f));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One bad coordinate refuses the whole move: the y of 10 is valid, yet the body stays at (2,
    // 3).
    pickup->setPos({nan, 10.0f});
    EXPECT_EQ(pickup->GetBodyPos(), b2Vec2(2.0f, 3.0f));
}

TEST_F(ObstacleTest, WithoutABodySetPosChangesNothing) {
    // Made directly, because the manager refuses this type. The test therefore owns the reference
    // and gives it back with release() below.
    auto* stray = new Obstacle(layer, {200.0f, 300.0f}, 40, 0);  // no such type: no picture, no body
    EXPECT_EQ(stray->GetObstacleBody(), nullptr);
    EXPECT_EQ(stray->getObstacleSprite(), nullptr);
    stray->setPos({10.0f, 10.0f});
    stray->HideObstacle();
    stray->UnHideObstacle();
    // Without a body the position reads as zero, and without a picture the sprite position falls
    // back to the level position.
    EXPECT_EQ(stray->GetBodyPos(), b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(stray->get_ObstacleSpritePosition(), Vec2(200.0f, 300.0f));
    stray->release();

    Obstacle* stop = place(1, {200.0f, 300.0f});
    // The other way to have no body. The manager still lists the obstacle, so the pointer stays
    // good after the destruction.
    stop->destroyObstacle();
    stop->setPos({10.0f, 10.0f});
    EXPECT_EQ(stop->GetBodyPos(), b2Vec2(0.0f, 0.0f));
}

TEST_F(ObstacleTest, GetdataIsTheLinkedObstacleOrTheObstacleItself) {
    Obstacle* entrance = place(17, {200.0f, 300.0f});
    EXPECT_EQ(entrance->getdata(), entrance);
    EXPECT_EQ(entrance->getLinkedObstacle(), nullptr);
    Obstacle* other = place(17, {200.0f, 900.0f});
    // Set by hand between two entrances; in a level the link is made when an exit is placed after
    // its entrance.
    entrance->setdata(other);
    EXPECT_EQ(entrance->getdata(), other);
    // A destroyed obstacle cannot be reached through a link, while its object lives on.
    const RefPtr<Obstacle> held(other);
    other->destroyObstacle();
    EXPECT_EQ(entrance->getdata(), entrance);
    EXPECT_EQ(entrance->getLinkedObstacle(), nullptr);
}

TEST_F(ObstacleTest, DestroyingTakesBodyAndPictureAwayWhileACopyStillHoldsTheObstacle) {
    const int bodiesBefore = world->GetBodyCount();
    Obstacle* bin = place(3, {200.0f, 300.0f});
    EXPECT_EQ(world->GetBodyCount(), bodiesBefore);  // made on first need
    ASSERT_NE(bin->GetObstacleBody(), nullptr);
    EXPECT_EQ(world->GetBodyCount(), bodiesBefore + 1);
    // These two references outlive the manager's own, so obstacle and picture can still be asked
    // after the removal.
    RefPtr<Obstacle> held = bin;
    RefPtr<Sprite> picture = bin->getObstacleSprite();
    manager->RemoveAllObjects();
    EXPECT_EQ(world->GetBodyCount(), bodiesBefore);
    // A body is normally made on demand, but a destroyed obstacle must answer null here and not
    // put a new one into the world.
    EXPECT_EQ(held->GetObstacleBody(), nullptr);
    EXPECT_EQ(held->getObstacleSprite(), nullptr);
    EXPECT_EQ(picture->getParent(), nullptr);
}

TEST_F(ObstacleTest, TheObstacleSideFlagsTheUsedUpTypesOnly) {
    // The types that one touch uses up. Those not in the set, such as 15, 17, 18, 27 and 28, must
    // stay unmarked after the same call.
    const std::set<int> usedUp = {19, 20, 21, 22, 23, 24, 25, 26, 30, 31, 32, 33, 34,
                                  35, 36, 37, 38, 42, 43, 44, 45, 46, 49, 52, 53, 54};
    for (int type : knownTypes()) {
        SCOPED_TRACE(type);
        Obstacle* obstacle = place(type, {200.0f, 300.0f});
        obstacle->onBeginTouchObstacle();
        // The touch sets no more than this mark; the manager's next update does the removing, so
        // the obstacle can still be read here.
        EXPECT_EQ(obstacle->Remove(), usedUp.count(type) == 1);
    }
}

TEST_F(ObstacleTest, AnObstacleReadsTheSoundSettingWhenItIsBuilt) {
    EXPECT_TRUE(place(28, {200.0f, 300.0f})->isSoundOn());
    // Changed between the two constructions, so the second obstacle is built with sound off.
    SettingsStore::getInstance()->setBoolForKey("sound", false);
    Obstacle* quiet = place(28, {200.0f, 400.0f});
    EXPECT_FALSE(quiet->isSoundOn());
    quiet->onBeginTouchObstacle();
    // The first obstacle was never touched, so any piano sound counted here would come from the
    // quiet one.
    EXPECT_EQ(count("sfx_piano.mp3"), 0u);
}

// docs/levels.md shows level makers the catalogue as a table; the two stay alike.
std::vector<std::string> cellsOf(const std::string& row) {
    std::vector<std::string> cells;
    // Starts behind the row's leading bar, and each later bar closes a cell: "| 1 | Stop |" gives
    // "1" and "Stop". Text after the last bar is dropped.
    std::size_t from = 1;
    for (std::size_t bar = row.find('|', from); bar != std::string::npos; bar = row.find('|', from)) {
        std::string cell = row.substr(from, bar - from);
        // A cell of nothing but spaces has no first character to find and becomes an empty string,
        // so the columns after it keep their places.
        const auto first = cell.find_first_not_of(' '), last = cell.find_last_not_of(' ');
        cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
        from = bar + 1;
    }
    return cells;
}

std::string touchAreaOf(const ObstacleKind& kind) {
    const auto points = [](float metres) { return std::to_string(std::lround(metres * 2.0f * 32.0f)); };
    if (kind.shape == ObstacleShape::Edge)
        return "line " + std::to_string(std::lround(kind.halfWidth * 2.0f)) + " wide";
    return "box " + points(kind.halfWidth) + " x " + points(kind.halfHeight);
}

TEST(ObstacleCatalogueTest, TheLevelMakersTableShowsEveryRowOfTheCatalogue) {
    std::ifstream docs(std::string(WOBBITY_SOURCE_DIR) + "/docs/levels.md");
    ASSERT_TRUE(docs.is_open());
    // Keyed by type, so the docs may list the rows in any order.
    std::map<int, std::vector<std::string>> table;
    bool inTable = false;
    for (std::string line; std::getline(docs, line);) {
        if (line.rfind("| Type | Name | Picture |", 0) == 0) {
            inTable = true;
            continue;
        }
        // Skips the text before the table's header and the dashed line under it. The first line
        // after that which does not start with a bar ends the table, so later tables are not read.
        if (!inTable || line.rfind("|---", 0) == 0) continue;
        if (line.empty() || line[0] != '|') break;
        const std::vector<std::string> cells = cellsOf(line);
        // Asserted before the cells are used by index here and below.
        ASSERT_EQ(cells.size(), 7u) << line;
        // emplace() refuses a key it already has, which is how a type listed twice is caught.
        EXPECT_TRUE(table.emplace(std::stoi(cells[0]), cells).second) << "listed twice: " << line;
    }
    // Indexed by obstacleClass, so the order must match the numbers 0, 1 and 2.
    const char* classes[] = {"pickup", "hazard", "special"};
    // Equal sizes, together with finding each kind in the table below, also rule out rows for
    // types that the catalogue does not have.
    ASSERT_EQ(table.size(), ObstacleCatalogue::kinds().size());
    for (const ObstacleKind& kind : ObstacleCatalogue::kinds()) {
        SCOPED_TRACE(kind.type);
        ASSERT_EQ(table.count(kind.type), 1u) << "not in docs/levels.md";
        const std::vector<std::string>& cells = table[kind.type];
        EXPECT_EQ(cells[1], kind.name);
        // A kind without a right-hand picture has a null there and shows one name; the others show
        // both, left one first, inside a single pair of backquotes.
        const std::string pictures = kind.rightPicture
                                         ? "`" + std::string(kind.picture) + " / " + kind.rightPicture + "`"
                                         : "`" + std::string(kind.picture) + "`";
        EXPECT_EQ(cells[2], pictures);
        EXPECT_EQ(cells[3], classes[kind.obstacleClass]);
        EXPECT_EQ(cells[4], touchAreaOf(kind));
        const std::string& effect = cells[5];
        // The wording of the effect column is tested in both directions: "once woken" must stand
        // there for dormant kinds and must be absent for the rest.
        EXPECT_EQ(effect.find("once woken") != std::string::npos, kind.dormant) << effect;
        // "stays" must likewise appear exactly for kinds that are not used up. Hazards and the two
        // subway kinds are exempt, so their text may leave it out.
        if (kind.effect != ObstacleEffect::Hazard && kind.effect != ObstacleEffect::SubwayEntrance &&
            kind.effect != ObstacleEffect::SubwayExit) {
            EXPECT_EQ(effect.find("stays") != std::string::npos, !kind.usedUp) << effect;
        }
    }
}

}  // namespace
