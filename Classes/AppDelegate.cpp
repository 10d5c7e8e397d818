#include "AppDelegate.h"

#include "AdsPrioritywrapper.h"
#include "GameLayer.h"
#include "GameScene.h"
#include "LoadingScene.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/settings.h"

using namespace engine;

namespace {
constexpr const char* kPreloads[] = {
    "sfx_click.mp3",        "sfx_levelfail.mp3",    "sfx_transition.mp3",     "wobbity_GameTune.mp3",
    "wobbity_menutune.mp3", "sfx_gameComplete.mp3", "sfx_levelComp-lete.mp3", "sfx_powerCollection.mp3",
    "sfx_piano.mp3",        "sfx_points.mp3",       "sfx_Pause.mp3",
};

void seedFirstLaunch(SettingsStore* settings) {
    if (settings->getBoolForKey("isnotFirstLaunch")) return;
    settings->setBoolForKey("isnotFirstLaunch", true);
    settings->setBoolForKey("isCheck_PointCrossed", false);
    settings->setBoolForKey("sound", true);
    settings->setBoolForKey("music", true);
    settings->setIntegerForKey("Level", 1);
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

    SettingsStore* settings = SettingsStore::getInstance();
    seedFirstLaunch(settings);
    settings->setIntegerForKey("TotalScore", 0);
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
