#include "bench_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ext/stdio_filebuf.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "GameLayer.h"
#include "GameScene.h"
#include "ObstacleManager.h"
#include "VerticalWall.h"
#include "engine/director.h"
#include "engine/event.h"
#include "engine/files.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/settings.h"

namespace fs = std::filesystem;

namespace bench {

// ---- Output

namespace {
std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> g_reportBuffer;
std::unique_ptr<std::ostream> g_report;
}  // namespace

void silenceGameChatter() {
    if (g_report) return;
    std::fflush(stdout);
    std::cout.flush();
    const int realOut = ::dup(STDOUT_FILENO);
    if (realOut < 0) return;
    g_reportBuffer = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(realOut, std::ios::out);
    g_report = std::make_unique<std::ostream>(g_reportBuffer.get());
    if (std::FILE* null = std::freopen("/dev/null", "w", stdout)) (void)null;
}

std::ostream& report() {
    return g_report ? *g_report : std::cout;
}

void printFigure(const Figure& figure) {
    std::ostream& out = report();
    const double ratio = figure.raw > 0.0 ? figure.ours / figure.raw : 0.0;
    char line[1024];
    std::snprintf(line, sizeof line, "figure\t%s\t%.4g\t%.4g\t%.3f\t%s\t%s\t%s\t%s\n", figure.name.c_str(),
                  figure.ours, figure.raw, figure.ratio.value_or(ratio), figure.unit.c_str(),
                  figure.target.c_str(), figure.met ? "met" : "MISSED", figure.spread.c_str());
    out << line;
    out.flush();
}

// ---- Results

namespace {
struct Result {
    double nanoseconds = 0.0;
    std::map<std::string, double> counters;
};
std::map<std::string, Result> g_results;
bool g_smoke = false;
int g_rounds = 7;
double g_roundSeconds = 0.25;
std::string g_filter;

double toNanoseconds(double value, benchmark::TimeUnit unit) {
    switch (unit) {
        case benchmark::kSecond:
            return value * 1e9;
        case benchmark::kMillisecond:
            return value * 1e6;
        case benchmark::kMicrosecond:
            return value * 1e3;
        case benchmark::kNanosecond:
            return value;
    }
    return value;
}

class RememberingReporter : public benchmark::ConsoleReporter {
  public:
    RememberingReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            // Keyed by the name it was registered under, without "/iterations:N" and the like.
            Result& result = g_results[run.run_name.function_name];
            result.nanoseconds = toNanoseconds(run.GetAdjustedRealTime(), run.time_unit);
            for (const auto& [name, counter] : run.counters) result.counters[name] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};
}  // namespace

void Results::initialise(int& argc, char** argv) {
    std::vector<char*> kept;
    static std::string briefly = "--benchmark_min_time=0.01";
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            g_smoke = true;
            kept.push_back(briefly.data());
        } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            g_rounds = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--round-seconds") == 0 && i + 1 < argc) {
            g_roundSeconds = std::max(0.001, std::atof(argv[++i]));
        } else if (std::strcmp(argv[i], "--filter") == 0 && i + 1 < argc) {
            g_filter = argv[++i];
        } else {
            kept.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(kept.size());
    for (int i = 0; i < count; ++i) argv[i] = kept[static_cast<std::size_t>(i)];
    argc = count;
    if (g_smoke) {
        g_rounds = 1;
        g_roundSeconds = 0.002;
    }
    benchmark::Initialize(&argc, argv);
}

bool Results::isSmoke() {
    return g_smoke;
}

void Results::run() {
    RememberingReporter reporter;
    reporter.SetOutputStream(&report());
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
}

std::optional<double> Results::nanoseconds(const std::string& name) {
    auto it = g_results.find(name);
    if (it == g_results.end()) return std::nullopt;
    return it->second.nanoseconds;
}

std::optional<double> Results::counter(const std::string& name, const std::string& counterName) {
    auto it = g_results.find(name);
    if (it == g_results.end()) return std::nullopt;
    auto c = it->second.counters.find(counterName);
    if (c == it->second.counters.end()) return std::nullopt;
    return c->second;
}

// ---- Rounds

Spread spreadOf(std::vector<double> values) {
    Spread spread;
    if (values.empty()) return spread;
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) {
        // Linear between the two nearest ranks.
        const double rank = q * static_cast<double>(values.size() - 1);
        const auto below = static_cast<std::size_t>(rank);
        const std::size_t above = std::min(values.size() - 1, below + 1);
        return values[below] + (values[above] - values[below]) * (rank - static_cast<double>(below));
    };
    spread.median = at(0.5);
    spread.q1 = at(0.25);
    spread.q3 = at(0.75);
    spread.low = values.front();
    spread.high = values.back();
    spread.rounds = static_cast<int>(values.size());
    return spread;
}

std::string rangeText(const Spread& spread, double scale) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3g-%.3g", spread.low * scale, spread.high * scale);
    return text;
}

void Rounds::add(const std::string& name, Measure measure) {
    if (!g_filter.empty() && name.find(g_filter) == std::string::npos) return;
    m_cases.push_back({name, std::move(measure), 1, true, {}});
}

void Rounds::addFixed(const std::string& name, Measure measure, long iterations) {
    if (!g_filter.empty() && name.find(g_filter) == std::string::npos) return;
    m_cases.push_back({name, std::move(measure), iterations, false, {}});
}

int Rounds::roundCount() {
    return g_rounds;
}

void Rounds::run() {
    const double target = g_roundSeconds * 1e9;
    // Calibration (also the warm-up): grow the iterations until a round takes about the target.
    for (Case& c : m_cases) {
        if (!c.calibrated) continue;
        long iterations = 1;
        for (int tries = 0; tries < 30; ++tries) {
            const double ns = std::max(1.0, c.measure(iterations));
            if (ns >= target * 0.5 || g_smoke) break;
            const double wanted = target / (ns / static_cast<double>(iterations));
            iterations = std::max(iterations * 2, static_cast<long>(std::min(wanted, 1e9)));
        }
        c.iterations = iterations;
    }
    for (int round = 0; round < g_rounds; ++round) {
        for (Case& c : m_cases) {
            c.perIteration.push_back(c.measure(c.iterations) / static_cast<double>(c.iterations));
        }
    }
    for (const Case& c : m_cases) {
        const Spread s = spreadOf(c.perIteration);
        char line[512];
        std::snprintf(line, sizeof line,
                      "%-40s median %12.1f ns, min-max %.1f-%.1f, IQR %.1f-%.1f; %d rounds of %ld\n",
                      c.name.c_str(), s.median, s.low, s.high, s.q1, s.q3, s.rounds, c.iterations);
        report() << line;
    }
    report().flush();
}

const std::vector<double>& Rounds::perRound(const std::string& name) const {
    static const std::vector<double> none;
    for (const Case& c : m_cases) {
        if (c.name == name) return c.perIteration;
    }
    return none;
}

std::optional<Spread> Rounds::spread(const std::string& name) const {
    const std::vector<double>& values = perRound(name);
    if (values.empty()) return std::nullopt;
    return spreadOf(values);
}

std::optional<Spread> Rounds::ratio(const std::string& ours, const std::string& raw) const {
    const std::vector<double>& a = perRound(ours);
    const std::vector<double>& b = perRound(raw);
    if (a.empty() || a.size() != b.size()) return std::nullopt;
    std::vector<double> ratios;
    for (std::size_t i = 0; i < a.size(); ++i) ratios.push_back(b[i] > 0.0 ? a[i] / b[i] : 0.0);
    return spreadOf(ratios);
}

Figure comparedFigure(const Rounds& rounds, const std::string& name, const std::string& ours,
                      const std::string& raw, double scale, const std::string& unit,
                      const std::string& target, const std::function<bool(double)>& met) {
    Figure figure;
    figure.name = name;
    figure.unit = unit;
    figure.target = target;
    const auto a = rounds.spread(ours);
    const auto b = rounds.spread(raw);
    const auto r = rounds.ratio(ours, raw);
    if (!a || !b || !r) {
        figure.met = false;
        figure.spread = "did not run";
        return figure;
    }
    figure.ours = a->median * scale;
    figure.raw = b->median * scale;
    figure.ratio = r->median;
    figure.met = met(r->median);
    figure.spread = "ours " + rangeText(*a, scale) + ", raw " + rangeText(*b, scale) + ", ratio " +
                    rangeText(*r) + " (" + std::to_string(a->rounds) + " rounds)";
    return figure;
}

// ---- Levels

namespace {
struct TempDir {
    std::string path;
    TempDir() {
        char pattern[] = "/tmp/wobbity-bench-XXXXXX";
        if (const char* made = ::mkdtemp(pattern)) path = made;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
};

TempDir& benchDir() {
    static TempDir dir;
    return dir;
}

// Every obstacle type the game knows; all of them act only when the car touches them.
constexpr int kTypes[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                          18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34,
                          35, 36, 37, 38, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54};
// Long edges (the bridge spans most of the track) would reach the car's wall.
bool fitsTheMiddle(int type) {
    return type != 16;
}
// Level units between two obstacles, and where the first stands.
constexpr int kObstacleSpacing = 20;
constexpr int kFirstObstacleY = 300;
constexpr int kPieceHeight = 128;  // level units
}  // namespace

const std::string& generatedLevelDir() {
    static const std::string dir = [] {
        const std::string path = benchDir().path + "/levels";
        std::error_code unmade;  // writing the levels then fails and says so
        fs::create_directories(path, unmade);
        return path;
    }();
    return dir;
}

namespace {
std::map<int, int>& generatedLevels() {
    static std::map<int, int> levels;  // level number -> obstacles
    return levels;
}

int generatedTop(int obstacleCount) {
    return kFirstObstacleY + obstacleCount * kObstacleSpacing + 400;
}

// The walls and obstacles of a generated level, made through the game's own
// managers just as the level reader makes them (the reader's limits on a
// file's size would not let 10,000 obstacles through).
void addGeneratedAssets(GameLayer& layer, int obstacleCount) {
    const auto points = [](float x, float y) {
        return engine::Vec2(x * 768.0f / 320.0f, y * 1024.0f / 480.0f);
    };
    const int pieces = (generatedTop(obstacleCount) - 64) / kPieceHeight + 2;
    layer.getWallManager()->createWallwithBody(points(20.0f, 64.0f), pieces, 0);
    layer.getWallManager()->createWallwithBody(points(300.0f, 64.0f), pieces, 1);
    int typeIndex = 0;
    for (int i = 0; i < obstacleCount; ++i) {
        int type = 0;
        do {
            type = kTypes[typeIndex++ % static_cast<int>(std::size(kTypes))];
        } while (!fitsTheMiddle(type));
        const int x = 130 + (i * 37) % 60;  // level units: 312 to 456 points, the car is near 127
        layer.getObstacleManagerPointer()->createObstacleWithType(
            points(static_cast<float>(x), static_cast<float>(kFirstObstacleY + i * kObstacleSpacing)), type,
            i % 2);
    }
}
}  // namespace

void writeGeneratedLevel(int number, int obstacleCount) {
    std::ofstream file(generatedLevelDir() + "/LevelData" + std::to_string(number) + ".xml");
    file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Level>\n  <Asset AssetType=\"EndLine\" "
            "PosX1=\"160\" "
            "PosY1=\""
         << generatedTop(obstacleCount) << "\"/>\n</Level>\n";
    generatedLevels()[number] = obstacleCount;
}

std::string shippedLevelPath(int number) {
    return std::string(WOBBITY_SOURCE_DIR) + "/Resources/LevelData" + std::to_string(number) + ".xml";
}

std::vector<int> shippedLevels() {
    std::vector<int> levels;
    for (int n = 1; n <= 99; ++n) {
        std::error_code unreadable;
        if (fs::exists(shippedLevelPath(n), unreadable)) levels.push_back(n);
    }
    return levels;
}

std::vector<int> solutionTaps(int level) {
    std::vector<int> taps;
    const char* dir = std::getenv("WOBBITY_BENCH_SOLUTIONS");
    const std::string folder = dir ? dir : std::string(WOBBITY_SOURCE_DIR) + "/tests/levels";
    std::ifstream file(folder + "/LevelData" + std::to_string(level) + ".solution");
    std::string line;
    int frame = 0;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string command;
        if (!(words >> command) || command[0] == '#') continue;
        if (command == "frames") {
            int count = 0;
            words >> count;
            frame += count;
        } else if (command == "tap") {
            taps.push_back(frame);
            frame += 2;  // the touch begins in one frame and ends in the next
        }
    }
    return taps;
}

LevelStats readLevelStats(const std::string& path) {
    LevelStats stats;
    std::ifstream file(path);
    std::string line;
    float low = 0.0f, high = 0.0f;
    bool any = false;
    const auto attribute = [](const std::string& text, const char* key) -> std::optional<float> {
        const std::string pattern = std::string(key) + "=\"";
        const auto at = text.find(pattern);
        if (at == std::string::npos) return std::nullopt;
        return std::strtof(text.c_str() + at + pattern.size(), nullptr);
    };
    while (std::getline(file, line)) {
        if (line.find("AssetType=\"Obstacle\"") != std::string::npos) ++stats.obstacles;
        if (line.find("AssetType=\"Wall\"") != std::string::npos) ++stats.walls;
        if (auto y = attribute(line, "PosY1")) {
            low = any ? std::min(low, *y) : *y;
            high = any ? std::max(high, *y) : *y;
            any = true;
        }
    }
    stats.height = high - low;
    return stats;
}

int densestShippedLevel() {
    int best = 0;
    double bestDensity = -1.0;
    for (int n : shippedLevels()) {
        const LevelStats stats = readLevelStats(shippedLevelPath(n));
        const double density = stats.obstacles / std::max(1.0, static_cast<double>(stats.height));
        if (density > bestDensity) {
            bestDensity = density;
            best = n;
        }
    }
    return best;
}

int largestShippedLevel() {
    int best = 0;
    int bestAssets = -1;
    for (int n : shippedLevels()) {
        const LevelStats stats = readLevelStats(shippedLevelPath(n));
        if (stats.obstacles + stats.walls > bestAssets) {
            bestAssets = stats.obstacles + stats.walls;
            best = n;
        }
    }
    return best;
}

// ---- The game

void startEngine(std::unique_ptr<engine::Backend> backend) {
    engine::setMinimumLogLevel(engine::LogLevel::Warning);
    const std::string settings = benchDir().path + "/settings";
    std::error_code unmade;  // the settings store warns when it cannot save there
    fs::create_directories(settings, unmade);
    engine::SettingsStore* store = engine::SettingsStore::getInstance();
    store->setDirectory(settings);
    store->setBoolForKey("isnotFirstLaunch", true);
    store->setBoolForKey("sound", true);
    store->setBoolForKey("music", true);
    store->setIntegerForKey("Level", 15);
    engine::FileUtils::getInstance()->setSearchPaths(
        {generatedLevelDir(), std::string(WOBBITY_SOURCE_DIR) + "/Resources", WOBBITY_RESOURCES_DIR});
    engine::Director* director = engine::Director::getInstance();
    director->setBackend(std::move(backend));
    director->setDesignResolutionSize(768.0f, 1024.0f);
}

GameScene* playLevel(int number, int countdownFrames) {
    engine::Director* director = engine::Director::getInstance();
    auto* scene = new GameScene();
    if (director->getRunningScene()) {
        director->replaceScene(scene, 0.0f);
        frames(1);  // the switch; the old scene goes
    } else {
        director->runWithScene(scene);
    }
    engine::SettingsStore::getInstance()->setBoolForKey("isCheck_PointCrossed", false);
    scene->onLoadLevel(number);
    if (auto it = generatedLevels().find(number); it != generatedLevels().end()) {
        addGeneratedAssets(*scene->getGameLayer(), it->second);
    }
    scene->release();
    frames(countdownFrames);
    return scene;
}

GameLayer* gameLayer() {
    auto* scene = dynamic_cast<GameScene*>(engine::Director::getInstance()->getRunningScene());
    return scene ? scene->getGameLayer() : nullptr;
}

std::size_t soundCallCount() {
    auto* backend = dynamic_cast<engine::HeadlessBackend*>(engine::Director::getInstance()->getBackend());
    return backend ? backend->getSoundCalls().size() : 0;
}

std::size_t obstacleCount() {
    GameLayer* layer = gameLayer();
    return layer ? layer->getObstacleManagerPointer()->getObstacleCount() : 0;
}

bool isPlaying() {
    GameLayer* layer = gameLayer();
    return layer && layer->isScheduled("onUpdate") && !layer->isFailedPopupShown() &&
           !layer->isCompletePopupShown();
}

void frames(int count) {
    for (int i = 0; i < count; ++i) engine::Director::getInstance()->mainLoop(kDt);
}

void queueTap(bool began) {
    engine::InputEvent input;
    input.kind = engine::InputEvent::Kind::Touch;
    input.phase = began ? engine::TouchPhase::Began : engine::TouchPhase::Ended;
    input.touchId = 1;
    input.location = {384.0f, 600.0f};
    engine::Director::getInstance()->queueInput(input);
}

// ---- Raw Box2D

std::unique_ptr<b2World> mirrorWorld(const b2World& world) {
    auto raw = std::make_unique<b2World>(world.GetGravity());
    raw->SetAllowSleeping(world.GetAllowSleeping());
    raw->SetContinuousPhysics(world.GetContinuousPhysics());
    raw->SetWarmStarting(world.GetWarmStarting());
    raw->SetSubStepping(world.GetSubStepping());
    // Box2D puts each new body at the head of its list: create the oldest first.
    std::vector<const b2Body*> bodies;
    for (const b2Body* body = world.GetBodyList(); body; body = body->GetNext()) bodies.push_back(body);
    for (auto it = bodies.rbegin(); it != bodies.rend(); ++it) {
        const b2Body& from = **it;
        b2BodyDef def;
        def.type = from.GetType();
        def.position = from.GetPosition();
        def.angle = from.GetAngle();
        def.linearVelocity = from.GetLinearVelocity();
        def.angularVelocity = from.GetAngularVelocity();
        def.linearDamping = from.GetLinearDamping();
        def.angularDamping = from.GetAngularDamping();
        def.allowSleep = from.IsSleepingAllowed();
        def.awake = from.IsAwake();
        def.fixedRotation = from.IsFixedRotation();
        def.bullet = from.IsBullet();
        def.enabled = from.IsEnabled();
        def.gravityScale = from.GetGravityScale();
        b2Body* to = raw->CreateBody(&def);
        std::vector<const b2Fixture*> fixtures;
        for (const b2Fixture* f = from.GetFixtureList(); f; f = f->GetNext()) fixtures.push_back(f);
        for (auto f = fixtures.rbegin(); f != fixtures.rend(); ++f) {
            b2FixtureDef fixture;
            fixture.shape = (*f)->GetShape();
            fixture.friction = (*f)->GetFriction();
            fixture.restitution = (*f)->GetRestitution();
            fixture.restitutionThreshold = (*f)->GetRestitutionThreshold();
            fixture.density = (*f)->GetDensity();
            fixture.isSensor = (*f)->IsSensor();
            fixture.filter = (*f)->GetFilterData();
            to->CreateFixture(&fixture);
        }
    }
    return raw;
}

WorldCounts countWorld(const b2World& world) {
    WorldCounts counts;
    for (const b2Body* body = world.GetBodyList(); body; body = body->GetNext()) {
        ++counts.bodies;
        if (body->IsEnabled()) ++counts.enabled;
    }
    counts.contacts = world.GetContactCount();
    return counts;
}

// ---- Machine

double peakResidentMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::string machineDescription() {
    std::string cpu = "unknown processor";
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    while (std::getline(info, line)) {
        if (line.rfind("model name", 0) == 0) {
            cpu = line.substr(line.find(':') + 2);
            break;
        }
    }
    utsname name{};
    ::uname(&name);
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGE_SIZE);
    char text[512];
    std::snprintf(text, sizeof text, "%s, %u cores, %.0f GiB, %s %s", cpu.c_str(),
                  std::thread::hardware_concurrency(),
                  static_cast<double>(pages) * static_cast<double>(pageSize) / (1024.0 * 1024.0 * 1024.0),
                  name.sysname, name.release);
    return text;
}

int spawnQuietly(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? child : -1;
}

}  // namespace bench
