/*
 * Runs the real game under test without a window and records what it does. SetUp puts a temporary
 * settings folder, a headless backend, a recording host and a trace sink into the process-wide
 * singletons, and TearDown takes the host and sink out again. The input helpers queue events and
 * then run the frame that delivers them, so a test can check the effect as soon as they return.
 */
#include "GameFixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "InterfaceManagerInstance.h"
#include "engine/director.h"
#include "engine/event.h"
#include "engine/files.h"
#include "engine/scene.h"
#include "engine/settings.h"

using namespace engine;

// The bracket is part of the match, so the whole name must agree while the arguments may be
// anything: "showInterstitial" counts "showInterstitial(1)", but "show" does not.
std::size_t RecordingInterfaceManager::count(const std::string& call) const {
    return static_cast<std::size_t>(std::count_if(
        calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(call + "(", 0) == 0; }));
}

void RecordingInterfaceManager::record(const char* name, std::vector<int> args) {
    std::string text = std::string(name) + "(";
    for (std::size_t i = 0; i < args.size(); ++i) text += (i ? "," : "") + std::to_string(args[i]);
    calls.push_back(text + ")");
}

// Blank lines and those starting with # are skipped. A file that cannot be opened or an unknown
// command fails the test without stopping it, and the steps that could be read are still returned.
std::vector<SolutionStep> readSolution(int level) {
    const std::string path =
        std::string(WOBBITY_SOURCE_DIR) + "/tests/levels/LevelData" + std::to_string(level) + ".solution";
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    std::vector<SolutionStep> steps;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string command;
        if (!(words >> command) || command[0] == '#') continue;
        SolutionStep step;
        if (command == "frames") {
            words >> step.frames;
        } else if (command == "tap") {
            step.isTap = true;
            words >> step.point.x >> step.point.y;
        } else {
            ADD_FAILURE() << path << ": a line that is neither frames nor tap: " << line;
            continue;
        }
        steps.push_back(step);
    }
    return steps;
}

// A tap takes two frames, one for the press and one for the release. Steps of 70 frames, a tap, 10
// frames and a tap give 70 and 82.
std::vector<int> solutionTapFrames(int level) {
    std::vector<int> taps;
    int frame = 0;
    for (const SolutionStep& step : readSolution(level)) {
        if (step.isTap) {
            taps.push_back(frame);
            frame += 2;
        } else {
            frame += step.frames;
        }
    }
    return taps;
}

void GameTest::SetUp() {
    char pattern[] = "/tmp/wobbity-game-XXXXXX";
    const char* dir = mkdtemp(pattern);
    ASSERT_NE(dir, nullptr);
    settingsDir = dir;
    SettingsStore::getInstance()->setDirectory(settingsDir);
    FileUtils::getInstance()->setSearchPaths({WOBBITY_TEST_DATA_DIR, WOBBITY_RESOURCES_DIR});
    auto headless = std::make_unique<HeadlessBackend>();
    // The director takes ownership in the next step, so the plain pointer must be fetched before
    // the move.
    backend = headless.get();
    Director::getInstance()->setBackend(std::move(headless));
    // Every frame of every game test also checks the quads kept between visits.
    Director::getInstance()->setDrawReuseChecked(true);
    // host belongs to the fixture and dies with it, so the earlier manager is kept for TearDown to
    // put back.
    m_previousHost = InterfaceManagerInstance::getInstance()->getInterfaceManager();
    InterfaceManagerInstance::getInstance()->setInterfaceManager(&host);
    setTraceSink([this](const std::string& ev, const TraceFields& fields) { trace.push_back({ev, fields}); });
}

void GameTest::seedFirstLaunchSettings() {
    auto* settings = SettingsStore::getInstance();
    settings->setBoolForKey("sound", true);
    settings->setBoolForKey("music", true);
    settings->setIntegerForKey("Level", 1);
}

// The sink goes first because it holds this fixture's address; whatever the reset traces is no
// longer recorded. The recording host stays in place until the reset is over.
void GameTest::TearDown() {
    setTraceSink({});
    Director::getInstance()->reset();
    InterfaceManagerInstance::getInstance()->setInterfaceManager(m_previousHost);
    std::error_code ignored;
    std::filesystem::remove_all(settingsDir, ignored);
}

void GameTest::frames(int n) {
    for (int i = 0; i < n; ++i) Director::getInstance()->mainLoop(1.0f / 60.0f);
}

namespace {
// Every touch has id 1, so a drag or release continues the press before it.
void touch(TouchPhase phase, Vec2 point) {
    InputEvent input;
    input.kind = InputEvent::Kind::Touch;
    input.phase = phase;
    input.touchId = 1;
    input.location = point;
    Director::getInstance()->queueInput(input);
}
}  // namespace

void GameTest::press(Vec2 point) {
    touch(TouchPhase::Began, point);
    frames(1);
}

void GameTest::drag(Vec2 point) {
    touch(TouchPhase::Moved, point);
    frames(1);
}

void GameTest::release(Vec2 point) {
    touch(TouchPhase::Ended, point);
    frames(1);
}

void GameTest::tap(Vec2 point) {
    press(point);
    release(point);
}

// Press and release are both queued before the one frame that delivers them.
void GameTest::backKey() {
    InputEvent input;
    input.kind = InputEvent::Kind::KeyPressed;
    input.keyCode = static_cast<int>(KeyCode::Back);
    Director::getInstance()->queueInput(input);
    input.kind = InputEvent::Kind::KeyReleased;
    Director::getInstance()->queueInput(input);
    frames(1);
}

std::string GameTest::runningSceneName() const {
    Scene* scene = Director::getInstance()->getRunningScene();
    return scene ? scene->getClassName() : "";
}

// Relies on the name being the first field of an "sfx" record and a string; otherwise at() or
// get() throws.
std::vector<std::string> GameTest::effectsPlayed() const {
    std::vector<std::string> names;
    for (const Record& r : trace) {
        if (r.ev == "sfx") names.push_back(std::get<std::string>(r.fields.at(0).second));
    }
    return names;
}

std::vector<std::string> GameTest::tracedScenes() const {
    std::vector<std::string> names;
    for (const Record& r : trace) {
        if (r.ev == "scene") names.push_back(std::get<std::string>(r.fields.at(0).second));
    }
    return names;
}

std::size_t GameTest::traceCount(const std::string& ev) const {
    return static_cast<std::size_t>(
        std::count_if(trace.begin(), trace.end(), [&](const Record& r) { return r.ev == ev; }));
}
