#include "AppDelegate.h"

#include <string>

#include "AdsPrioritywrapper.h"
#include "GameLayer.h"
#include "GameScene.h"
#include "LoadingScene.h"
#include "SettingKeys.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/log.h"
#include "engine/settings.h"

using namespace engine;

namespace {
constexpr const char* kPreloads[] = {
    "sfx_click.mp3",        "sfx_levelfail.mp3",    "sfx_transition.mp3",     "wobbity_GameTune.mp3",
    "wobbity_menutune.mp3", "sfx_gameComplete.mp3", "sfx_levelComp-lete.mp3", "sfx_powerCollection.mp3",
    "sfx_piano.mp3",        "sfx_points.mp3",       "sfx_Pause.mp3",          "sfx_piano_B4.mp3",
    "sfx_piano_D5.mp3",     "sfx_piano_G5.mp3",     "sfx_piano_A5.mp3",       "sfx_tap.mp3",
    "sfx_land.mp3",         "sfx_crash.mp3",
};
// Of those, the ones that only ever play as music: streamed when they play,
// never decoded whole as effects.
constexpr const char* kTunes[] = {"wobbity_GameTune.mp3", "wobbity_menutune.mp3"};

// The keys a first launch writes, in its order, with their first-launch values.
struct SeededKey {
    const char* key;
    bool isBool;
    int value;
};
constexpr SeededKey kSeededKeys[] = {
    {SettingKeys::kIsNotFirstLaunch, true, 1},
    {SettingKeys::kCheckpointCrossed, true, 0},
    {SettingKeys::kSound, true, 1},
    {SettingKeys::kMusic, true, 1},
    {SettingKeys::kLevel, false, 1},
};

void writeSeeded(SettingsStore* settings, const SeededKey& seeded) {
    if (seeded.isBool) {
        settings->setBoolForKey(seeded.key, seeded.value != 0);
    } else {
        settings->setIntegerForKey(seeded.key, seeded.value);
    }
}

// The first launch writes every seeded key; a later one only those missing
// (a file of an earlier version cut short after its first key), with a line
// naming them, so the levels and the switches are never left unset.
void seedSettings(SettingsStore* settings) {
    if (!settings->getBoolForKey(SettingKeys::kIsNotFirstLaunch)) {
        for (const SeededKey& seeded : kSeededKeys) writeSeeded(settings, seeded);
        return;
    }
    std::string missing;
    for (const SeededKey& seeded : kSeededKeys) {
        if (settings->hasKey(seeded.key)) continue;
        writeSeeded(settings, seeded);
        missing += std::string(missing.empty() ? "" : ", ") + "\"" + seeded.key + "\"";
    }
    if (!missing.empty()) {
        logWarning("settings: %s lacked %s; set to the first-launch values", settings->getFilePath().c_str(),
                   missing.c_str());
    }
}
}  // namespace

AppDelegate::AppDelegate() = default;
AppDelegate::~AppDelegate() = default;

void AppDelegate::initGLContextAttrs() {
    setGLContextAttrs({8, 8, 8, 8, 24, 8});
}

void AppDelegate::prepare() {
    Director* director = Director::getInstance();
    if (director->getViewName().empty()) director->setViewName("Wobbity");
    director->setDisplayStats(false);
    director->setAnimationInterval(1.0 / 60.0);
    director->setDesignResolutionSize(768.0f, 1024.0f);

    for (const char* sound : kPreloads) AudioEngine::getInstance()->preloadEffect(sound);
    for (const char* tune : kTunes) AudioEngine::getInstance()->preloadBackgroundMusic(tune);

    // One save for the whole launch: a kill at any moment leaves all of it or none.
    SettingsStore* settings = SettingsStore::getInstance();
    SettingsStore::Batch batch(*settings);
    seedSettings(settings);
    settings->setIntegerForKey(SettingKeys::kTotalScore, 0);
}

bool AppDelegate::applicationDidFinishLaunching() {
    prepare();
    auto* scene = new LoadingScene();
    Director::getInstance()->runWithScene(scene);
    scene->autorelease();
    return true;
}

bool AppDelegate::launchIntoLevel(int level) {
    initGLContextAttrs();
    prepare();
    auto* scene = new GameScene();
    Director::getInstance()->runWithScene(scene);
    scene->onLoadLevel(level);
    scene->autorelease();
    return true;
}

void AppDelegate::applicationDidEnterBackground() {
    Director::getInstance()->stopAnimation();
    AudioEngine::getInstance()->pauseBackgroundMusic();
}

void AppDelegate::applicationWillEnterForeground() {
    Director::getInstance()->startAnimation();
    AdsPrioritywrapper::getInstance()->AppEnterForeGround();
    // A level held by its pause pop-up keeps its music paused until the player resumes it.
    auto* level = dynamic_cast<GameScene*>(Director::getInstance()->getRunningScene());
    if (level && level->getGameLayer()->isPaused()) return;
    AudioEngine::getInstance()->resumeBackgroundMusic();
}

engine::Application* createApplicationDelegate() {
    return new AppDelegate();
}
