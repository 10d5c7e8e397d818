// load: reading the largest shipped level (file read, parse, walls,
// obstacles, finish line) into a running game layer, beside a raw expat parse
// of the same file plus raw Box2D creation of the same bodies.
#include <expat.h>
#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <variant>

#include "GameLayer.h"
#include "ObstacleManager.h"
#include "Parsing.h"
#include "Player.h"
#include "VerticalWall.h"
#include "bench_support.h"
#include "engine/director.h"

namespace {

using bench::Results;

// One body of the loaded level as Box2D holds it, to be made again raw.
struct BodyRecipe {
    b2BodyDef def;
    struct Fixture {
        b2FixtureDef def;
        // Held by value, so a recipe stays usable after the world it was read from has changed or
        // gone. def.shape stays null until makeBodies points it at this copy.
        std::variant<b2EdgeShape, b2PolygonShape, b2CircleShape> shape;
    };
    std::vector<Fixture> fixtures;
};

// Walks the world's body list and copies the settings that creation needs, leaving out the body
// passed as skip, which is matched by pointer.
std::vector<BodyRecipe> recipesOf(const b2World& world, const b2Body* skip) {
    std::vector<BodyRecipe> recipes;
    for (const b2Body* body = world.GetBodyList(); body; body = body->GetNext()) {
        if (body == skip) continue;
        BodyRecipe recipe;
        recipe.def.type = body->GetType();
        recipe.def.position = body->GetPosition();
        recipe.def.angle = body->GetAngle();
        recipe.def.fixedRotation = body->IsFixedRotation();
        // Box2D makes broad-phase proxies only for fixtures of enabled bodies, so losing this flag
        // would change what creation costs.
        recipe.def.enabled = body->IsEnabled();
        for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
            BodyRecipe::Fixture fixture;
            fixture.def.friction = f->GetFriction();
            fixture.def.restitution = f->GetRestitution();
            fixture.def.density = f->GetDensity();
            fixture.def.isSensor = f->IsSensor();
            const b2Shape* shape = f->GetShape();
            if (shape->GetType() == b2Shape::e_edge) {
                fixture.shape = *static_cast<const b2EdgeShape*>(shape);
            } else if (shape->GetType() == b2Shape::e_polygon) {
                fixture.shape = *static_cast<const b2PolygonShape*>(shape);
            } else {
                // Whatever is neither edge nor polygon is cast to a circle. A level that gains
                // another shape type needs a branch here and an alternative in the variant first.
                fixture.shape = *static_cast<const b2CircleShape*>(shape);
            }
            recipe.fixtures.push_back(fixture);
        }
        recipes.push_back(recipe);
    }
    std::reverse(recipes.begin(), recipes.end());  // the world lists the newest first
    return recipes;
}

// What a raw reader keeps of each asset.
struct RawAsset {
    int kind;  // 0 wall, 1 obstacle, 2 finish line
    float x, y;
    int type, flip;
};

// Expat passes attributes as name, value, name, value and a closing null, hence the step of two.
// The strings last only for the call, so numbers are converted here.
void XMLCALL onRawStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    if (std::strcmp(name, "Asset") != 0) return;
    // The kind stays -1 if the element has no AssetType; the asset is stored all the same.
    RawAsset asset{-1, 0.0f, 0.0f, 0, 0};
    for (int i = 0; attributes[i]; i += 2) {
        const char* key = attributes[i];
        const char* value = attributes[i + 1];
        if (std::strcmp(key, "AssetType") == 0) {
            asset.kind = std::strcmp(value, "Wall") == 0 ? 0 : std::strcmp(value, "Obstacle") == 0 ? 1 : 2;
        } else if (std::strcmp(key, "PosX1") == 0) {
            // Scales a 320 by 480 layout to 768 by 1024: x 160 becomes 384, and y 240 becomes 512.
            asset.x = std::strtof(value, nullptr) * 768.0f / 320.0f;
        } else if (std::strcmp(key, "PosY1") == 0) {
            asset.y = std::strtof(value, nullptr) * 1024.0f / 480.0f;
        } else if (std::strcmp(key, "Type") == 0) {
            asset.type = static_cast<int>(std::strtol(value, nullptr, 10));
        } else if (std::strcmp(key, "Flip_Type") == 0) {
            asset.flip = static_cast<int>(std::strtol(value, nullptr, 10));
        }
    }
    static_cast<std::vector<RawAsset>*>(data)->push_back(asset);
}

// Returns an empty list if the file can't be opened, and the assets gathered so far if expat stops
// on an error.
std::vector<RawAsset> rawParse(const std::string& path) {
    std::vector<RawAsset> assets;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return assets;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(parser, &assets);
    XML_SetStartElementHandler(parser, onRawStart);
    char buffer[64 * 1024];
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
        // The empty read must still reach expat, since it carries the final flag that ends the
        // document. A file of 102,400 bytes takes three passes: 65,536, 36,864 and 0.
        if (XML_Parse(parser, buffer, static_cast<int>(n), n == 0) != XML_STATUS_OK || n == 0) break;
    }
    XML_ParserFree(parser);
    std::fclose(file);
    return assets;
}

void makeBodies(b2World& world, const std::vector<BodyRecipe>& recipes) {
    for (const BodyRecipe& recipe : recipes) {
        b2Body* body = world.CreateBody(&recipe.def);
        for (const BodyRecipe::Fixture& fixture : recipe.fixtures) {
            b2FixtureDef def = fixture.def;
            // The lambda takes a reference so that the pointer leads into the recipe, not to a
            // temporary. CreateFixture clones the shape, so the recipe can serve every iteration.
            def.shape = std::visit([](const auto& shape) -> const b2Shape* { return &shape; }, fixture.shape);
            body->CreateFixture(&def);
        }
    }
}

// Benchmark functions receive only their state, so main passes the level through here before
// running them; 0 means none was found.
int g_level = 0;

// Unloading comes untimed before each load, not after it, so the last load is still in the layer
// when the counters are read.
void ourLoad(benchmark::State& state) {
    GameLayer* layer = bench::gameLayer();
    for (auto _ : state) {
        state.PauseTiming();
        layer->unLoadLevel();
        state.ResumeTiming();
        auto* reader = new Parsing(g_level, layer);
        reader->release();
    }
    state.counters["obstacles"] = static_cast<double>(layer->getObstacleManagerPointer()->getObstacleCount());
    state.counters["walls"] = static_cast<double>(layer->getWallManager()->getWallArray().size());
}

// Times the parse and the body creation together, though the bodies come from recipes taken before
// the loop; of the parsed assets only the count is used.
void rawLoad(benchmark::State& state) {
    GameLayer* layer = bench::gameLayer();
    const std::vector<BodyRecipe> recipes =
        recipesOf(*layer->GetWorld(), layer->getPlayer()->getPlayerBody());
    const std::string path = bench::shippedLevelPath(g_level);
    std::size_t assets = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<b2World>(b2Vec2(-700.0f, 0.0f));
        state.ResumeTiming();
        const std::vector<RawAsset> parsed = rawParse(path);
        makeBodies(*world, recipes);
        benchmark::DoNotOptimize(world->GetBodyCount());
        assets = parsed.size();
        state.PauseTiming();
        // Destroyed by hand while the clock is stopped; left to the end of the scope, the teardown
        // would be timed.
        world.reset();
        state.ResumeTiming();
    }
    state.counters["assets"] = static_cast<double>(assets);
    state.counters["bodies"] = static_cast<double>(recipes.size());
}

}  // namespace

int main(int argc, char** argv) {
    bench::silenceGameChatter();
    Results::initialise(argc, argv);
    g_level = bench::largestShippedLevel();
    if (!g_level) {
        bench::report() << "load: no shipped level files under Resources/\n";
        return 0;
    }
    bench::startEngine(std::make_unique<bench::NoDrawBackend>());
    // Must come before the benchmarks run: both fetch the game layer, and rawLoad copies its
    // bodies from the layer's world.
    bench::playLevel(g_level, 1);
    benchmark::RegisterBenchmark("load/ours", ourLoad)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("load/raw", rawLoad)->Unit(benchmark::kMillisecond);
    Results::run();
    const auto ours = Results::nanoseconds("load/ours");
    const auto raw = Results::nanoseconds("load/raw");
    // Either result can be absent, and then neither figure is printed.
    if (ours && raw) {
        const std::string name = "load largest level (" + std::to_string(g_level) + ")";
        // Times arrive in nanoseconds: 1,500,000 prints as 1.5 ms and passes the 2e6 limit.
        bench::printFigure({name, *ours / 1e6, *raw / 1e6, "ms", "< 2 ms", *ours < 2e6});
        // Multiplying raw by three avoids a division: 1.5 ms against a raw 0.6 ms passes, as the
        // limit is 1.8.
        bench::printFigure(
            {name + " vs raw", *ours / 1e6, *raw / 1e6, "ms", "ratio <= 3", *ours <= 3.0 * *raw});
    }
    engine::Director::getInstance()->reset();
    benchmark::Shutdown();
    return 0;
}
