#include "GameLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "AdsPrioritywrapper.h"
#include "BackGround.h"
#include "GameConstants.h"
#include "GameScene.h"
#include "GameSounds.h"
#include "InterfaceManager.h"
#include "InterfaceManagerInstance.h"
#include "LevelEnd.h"
#include "MenuLayer.h"
#include "MyContactListener.h"
#include "ObstacleManager.h"
#include "Parsing.h"
#include "PhysicsDebugDraw.h"
#include "Player.h"
#include "ResultPopups.h"
#include "RunRecorder.h"
#include "SettingKeys.h"
#include "VerticalWall.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/menu.h"
#include "engine/settings.h"
#include "engine/sprite.h"
#include "engine/trace.h"

using namespace engine;
using GameConstants::kDefaultStart;

namespace {
const std::string kUpdateKey = "onUpdate";
// The world and everything that moves with it advance in fixed steps of 1/60 s,
// so the climb, the power-ups and every timer keep their speed at any frame
// rate. Frame times are counted in whole ticks (2400 to a step, a common
// multiple of the usual rates), so a frame of 1/60 s is always exactly one step.
constexpr float kStepSeconds = 1.0f / 60.0f;
constexpr long long kTicksPerSecond = 144000;
constexpr long long kTicksPerStep = kTicksPerSecond / 60;
// A long frame runs at most this many steps (a quarter second); what is left
// over waits for the next frame, and no more than that is ever kept waiting,
// so a stall slows the game down rather than making it race to catch up.
constexpr int kMostStepsPerFrame = 15;
constexpr int kPauseButtonTag = 1;
constexpr int kScoreLabelTag = 4;
constexpr int kLevelLabelTag = 6;
constexpr int kPausePopupZ = 3;  // above the countdown's bars (2)

void say(const char* line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
}

MenuItem* hudPicture(const char* file, Vec2 position, int tag, MenuItem::Callback callback = {}) {
    MenuItem* item = MenuItemImage::create(file, file, std::move(callback));
    item->setPosition(position);
    item->setTag(tag);
    return item;
}

MenuItemLabel* hudLabel(const std::string& text, float boxWidth, Vec2 position, int tag) {
    Label* label = Label::createWithTTF(text, "Almonte.ttf", 27.0f, {boxWidth, 60.0f}, TextHAlign::Left,
                                        TextVAlign::Top);
    MenuItemLabel* item = MenuItemLabel::create(label);
    item->setPosition(position);
    item->setTag(tag);
    // Disabled first, then red, so the label shows red rather than the disabled grey.
    item->setEnabled(false);
    item->setColor(Color3B::kRed);
    return item;
}
}  // namespace

const char* levelStateName(LevelState state) {
    switch (state) {
        case LevelState::Idle:
            return "";
        case LevelState::Countdown:
            return "countdown";
        case LevelState::Running:
            return "running";
        case LevelState::Paused:
            return "paused";
        case LevelState::Failed:
            return "failed";
        case LevelState::Complete:
            return "complete";
        case LevelState::GameComplete:
            return "game-complete";
    }
    return "";
}

GameLayer::GameLayer() {
    auto& dispatcher = Director::getInstance()->getEventDispatcher();
    EventListenerTouchOneByOne* touches = EventListenerTouchOneByOne::create();
    touches->setSwallowTouches(true);
    touches->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    touches->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
    touches->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
    dispatcher.addEventListenerWithSceneGraphPriority(touches, this);

    m_camera = LookAtCamera::create();
    m_camera->bindTo(this);
    m_world = std::make_unique<b2World>(b2Vec2(-GameConstants::kGravity, 0.0f));
    m_world->SetAllowSleeping(true);
    m_world->SetContinuousPhysics(true);
    m_debugDraw = std::make_unique<PhysicsDebugDraw>();
    m_contactListener = std::make_unique<MyContactListener>();
    m_world->SetContactListener(m_contactListener.get());

    m_lives = 3;
    m_score = SettingsStore::getInstance()->getIntegerForKey(SettingKeys::kTotalScore);
    setUpLife(0);
    m_isMagnetTouched = false;
    m_startPosition = m_playerPosition = m_prevPlayerPosition = kDefaultStart;

    m_player = RefPtr<Player>::adopt(new Player(this));
    m_obstacleManager = RefPtr<ObstacleManager>::adopt(new ObstacleManager(this));
    m_wallManager = RefPtr<wallManager>::adopt(new wallManager(this));
    m_levelEnd = RefPtr<LevelEnd>::adopt(new LevelEnd(this));
    m_runRecorder = std::make_unique<RunRecorder>(*this);

    EventListenerKeyboard* keys = EventListenerKeyboard::create();
    keys->onKeyPressed = [this](KeyCode k, Event* e) { onKeyPressed(k, e); };
    keys->onKeyReleased = [this](KeyCode k, Event* e) { onKeyReleased(k, e); };
    dispatcher.addEventListenerWithSceneGraphPriority(keys, this);
    dispatcher.addEventListenerWithSceneGraphPriority(
        EventListenerCustom::create(kFocusLostEvent, [this](EventCustom*) { onFocusLost(); }), this);
}

GameLayer::~GameLayer() {
    unscheduleAllCallbacks();
    m_runRecorder.reset();
    stopAllActions();
    m_player.reset();
    m_wallManager.reset();
    m_obstacleManager.reset();
    m_levelEnd.reset();
    stopAndRemoveFromHud(m_getSetGoPanel);
    stopAndRemoveFromHud(m_leftClosingBar);
    stopAndRemoveFromHud(m_rightClosingBar);
    clearHearts();
    m_world->SetContactListener(nullptr);
    m_contactListener.reset();
    m_debugDraw.reset();
    m_camera->unbind();
    m_camera.reset();
    m_world.reset();
}

void GameLayer::setUpGame(HudLayer* hudLayer, BackGround* backGround) {
    m_hudLayer = hudLayer;
    m_backGround = backGround;
    if (m_hudMenu) m_hudLayer->removeChild(m_hudMenu, true);
    char score[16];
    std::snprintf(score, sizeof score, "%d",
                  SettingsStore::getInstance()->getIntegerForKey(SettingKeys::kTotalScore));
    MenuItem* scorePlate = hudPicture("GAMEPLAY/dummyScore.png", {156.0f, 992.0f}, 3);
    scorePlate->setEnabled(false);
    MenuItem* levelPlate = hudPicture("GAMEPLAY/DummyLevelTag.png", {564.0f, 992.0f}, 5);
    levelPlate->setEnabled(false);
    m_hudMenu = Menu::createWithArray({
        hudPicture("GAMEPLAY/PauseButton.png", {43.2f, 981.3333f}, kPauseButtonTag,
                   [this](Ref* s) { onPause(s); }),
        scorePlate,
        hudLabel(score, 100.0f, {252.0f, 973.8667f}, kScoreLabelTag),
        levelPlate,
        hudLabel("0", 40.0f, {624.0f, 973.8667f}, kLevelLabelTag),
    });
    m_hudMenu->setPosition({0.0f, 0.0f});
    // Space and a pad's A are the tap in play, never a press of the pause button; B pauses.
    m_hudMenu->setFocusable(false);
    engine::log("TotalScore=%s", score);
    m_hudLayer->addChild(m_hudMenu);
    // The hearts drawn while the layer was built move to the HUD, where they stay in view.
    for (Sprite* heart : m_hearts) {
        heart->retain();
        heart->removeFromParentAndCleanup(true);
        m_hudLayer->addChild(heart);
        heart->release();
    }
}

void GameLayer::LoadLevel(int levelNumber) {
    auto* settings = SettingsStore::getInstance();
    if (settings->getBoolForKey(SettingKeys::kMusic)) {
        AudioEngine::getInstance()->stopBackgroundMusic();
        AudioEngine::getInstance()->playBackgroundMusic("wobbity_GameTune.mp3", false);
    }
    m_levelNumber = levelNumber;
    m_rhythmNotesPlayed = 0;
    std::printf("Level No= %d", levelNumber);
    std::fflush(stdout);
    unLoadLevel();
    // A checkpoint counts only in the level it was crossed in: this load starts without one.
    if (settings->getBoolForKey(SettingKeys::kCheckpointCrossed))
        settings->setBoolForKey(SettingKeys::kCheckpointCrossed, false);
    m_pendingTicks = 0;
    m_isTouchEnable = true;  // a new attempt: whatever held the taps in the last one is over
    startGetSetGoAnimation();
    RefPtr<Parsing>::adopt(new Parsing(m_levelNumber, this));  // reads the whole file as it is built
    if (levelNumber == 1) settings->setIntegerForKey(SettingKeys::kTotalScore, 0);
    setUpLife(0);
    m_player->createPlayerBody(m_startPosition);
    m_player->getPlayerBody()->SetType(b2_staticBody);
    m_playerPosition = m_prevPlayerPosition = m_startPosition;
    faceCar();
    setUpLevelNumber(levelNumber);
    schedule([this](float dt) { onUpdate(dt); }, kUpdateKey);
    const bool fromBottom = m_startPosition.distance(kDefaultStart) < 0.5f && m_world->GetGravity().x < 0.0f;
    m_runRecorder->beginAttempt(levelNumber, m_stepsRun, fromBottom, m_lives,
                                settings->getIntegerForKey(SettingKeys::kTotalScore));
    enterState(LevelState::Countdown);
}

void GameLayer::unLoadLevel() {
    unschedule(kUpdateKey);
    m_player->destroyBody();
    m_obstacleManager->RemoveAllObjects();
    m_wallManager->removeAllWalls();
    removeFromHud(m_popupBackdrop);
    removeFromHud(m_failedPopup);
    removeFromHud(m_pausePopup);
    m_levelEnd->removeEndSprite();
    clearHearts();
}

void GameLayer::setBodyType() {
    if (m_state != LevelState::Countdown) return;  // the level is over: there is no car to release
    m_layerTouchEnabled = true;
    if (b2Body* body = m_player->getPlayerBody()) body->SetType(b2_dynamicBody);
    stopAndRemoveFromHud(m_leftClosingBar);
    stopAndRemoveFromHud(m_rightClosingBar);
    stopAndRemoveFromHud(m_getSetGoPanel);
    enterState(LevelState::Running);
}

void GameLayer::enterState(LevelState next) {
    if (next == LevelState::Paused && m_state != LevelState::Paused) m_stateBeforePause = m_state;
    m_state = next;
    const bool playing = next == LevelState::Countdown || next == LevelState::Running;
    if (m_hudMenu) {
        // The pause button shows only in play; the level-failed pop-up has the HUD's taps to itself.
        m_hudMenu->getChildByTag(kPauseButtonTag)->setVisible(playing);
        m_hudMenu->setEnabled(next != LevelState::Failed);
    }
    const auto number = [](int value) { return static_cast<long long>(value); };
    switch (next) {
        case LevelState::Idle:
            return;
        case LevelState::Countdown:
        case LevelState::Running:
        case LevelState::Paused:
            trace("flow", {{"state", std::string(levelStateName(next))}, {"level", number(m_levelNumber)}});
            return;
        case LevelState::Failed:
            trace("flow", {{"state", std::string(levelStateName(next))},
                           {"level", number(m_levelNumber)},
                           {"lives", number(m_lives)},
                           {"score", number(m_score)}});
            return;
        case LevelState::Complete:
        case LevelState::GameComplete:
            // The level number has already moved on to the next level.
            trace("flow", {{"state", std::string(levelStateName(next))},
                           {"level", number(m_levelNumber - 1)},
                           {"score", number(m_score)}});
            return;
    }
}

LevelState GameLayer::shownResult() const {
    const LevelState shown = m_state == LevelState::Paused ? m_stateBeforePause : m_state;
    const bool isResult =
        shown == LevelState::Failed || shown == LevelState::Complete || shown == LevelState::GameComplete;
    return isResult ? shown : LevelState::Idle;
}

bool GameLayer::isTouchEnable() const {
    const bool playing = m_state == LevelState::Countdown || m_state == LevelState::Running;
    return playing && m_isTouchEnable && !m_player->m_isCrashFalling;
}

void GameLayer::onUpdate(float dt) {
    m_runRecorder->onFrame(dt);
    if (m_gameScene) m_gameScene->updateCamera(m_playerPosition - m_prevPlayerPosition);
    m_prevPlayerPosition = m_playerPosition;
    runSteps(dt);
    m_playerPosition = m_player->getPlayerPosition();
    followCar();
    if (isTracing()) tracePlay();
}

void GameLayer::followCar() {
    // A car that is gone (crashed, finished) leaves the view where it last was.
    if (!m_player->getPlayerBody()) return;
    const float y = m_playerPosition.y - 300.0f;
    m_camera->setCenter({0.0f, y, 0.0f});
    m_camera->setEye({0.0f, y, 1.0f});
}

void GameLayer::runSteps(float dt) {
    m_pendingTicks += std::llround(static_cast<double>(dt) * static_cast<double>(kTicksPerSecond));
    const bool hadCar = m_player->getPlayerBody() != nullptr;
    int steps = 0;
    while (m_pendingTicks >= kTicksPerStep && steps < kMostStepsPerFrame) {
        m_pendingTicks -= kTicksPerStep;
        ++steps;
        ++m_stepsRun;
        m_world->Step(kStepSeconds, 8, 1);
        m_obstacleManager->updateObstacle(kStepSeconds);
        m_wallManager->updateWallManager(kStepSeconds);
        m_player->updatePlayer(kStepSeconds);
        m_runRecorder->afterStep(m_stepsRun);
        // The car's body goes when the attempt ends (lost or finished): the level stops there.
        if (hadCar && !m_player->getPlayerBody()) {
            m_pendingTicks = 0;
            return;
        }
    }
    m_pendingTicks = std::min(m_pendingTicks, kTicksPerStep * kMostStepsPerFrame);
}

void GameLayer::tracePlay() const {
    const b2Body* body = m_player->getPlayerBody();
    const b2Vec2 velocity = body ? body->GetLinearVelocity() : b2Vec2(0.0f, 0.0f);
    const b2Vec2 gravity = m_world->GetGravity();
    const auto pair = [](float a, float b) { return std::vector<double>{a, b}; };
    trace("play", {{"level", static_cast<long long>(m_levelNumber)},
                   {"car", pair(m_playerPosition.x, m_playerPosition.y)},
                   {"vel", pair(velocity.x, velocity.y)},
                   {"gravity", pair(gravity.x, gravity.y)},
                   {"score", static_cast<long long>(m_score)},
                   {"lives", static_cast<long long>(m_lives)}});
}

const char* GameLayer::nextRhythmNote() {
    // The rhythm bars of a level play this tune one note each, over and over.
    static constexpr const char* kMelody[] = {"sfx_piano.mp3",    "sfx_piano_G5.mp3", "sfx_piano_A5.mp3",
                                              "sfx_piano_G5.mp3", "sfx_piano.mp3",    "sfx_piano_D5.mp3",
                                              "sfx_piano_B4.mp3", "sfx_piano_D5.mp3"};
    constexpr int kNotes = static_cast<int>(sizeof kMelody / sizeof kMelody[0]);
    return kMelody[m_rhythmNotesPlayed++ % kNotes];
}

bool GameLayer::onTouchBegan(Touch*, Event*) {
    if (!isTouchEnable()) return false;
    say("\n COMING  IN TOUCH BEGAN ");
    const b2Vec2 g = m_world->GetGravity();
    m_world->SetGravity(-g);
    flipCar(g.x < 0.0f);
    m_runRecorder->onTap(m_stepsRun);
    GameSounds::playEffect("sfx_tap.mp3");
    return true;
}

void GameLayer::onKeyPressed(KeyCode key, Event* event) {
    if (key == KeyCode::Space) onTouchBegan(nullptr, event);
    if (key == KeyCode::DeveloperView) setPhysicsDebugDraw(!m_showPhysics);
}

void GameLayer::flipCar(bool mirrored) {
    if (Sprite* car = m_player->getPlayerSprite()) car->setFlippedX(mirrored);
    if (Sprite* shield = m_player->getShieldSprite()) shield->setFlippedX(mirrored);
}

void GameLayer::faceCar() {
    flipCar(!(m_world->GetGravity().x < 0.0f));
}

Vec2 GameLayer::getPlayerPosition() const {
    return m_player->getPlayerPosition();
}

Vec2 GameLayer::getEndSpritePosition() const {
    return m_levelEnd->getEndSpritePosition();
}

std::vector<RefPtr<Obstacle>> GameLayer::getObstacleArray() const {
    return m_obstacleManager->getObstacleArray();
}

void GameLayer::stopAndRemoveFromHud(Sprite*& sprite) {
    if (!sprite) return;
    sprite->stopAllActions();
    sprite->removeFromParentAndCleanup(true);
    sprite = nullptr;
}

void GameLayer::setPhysicsDebugDraw(bool on) {
    m_showPhysics = on;
}

void GameLayer::visit(DrawContext& context, const AffineTransform& parentTransform,
                      std::uint8_t parentOpacity, Color3B parentColor) {
    Layer::visit(context, parentTransform, parentOpacity, parentColor);
    if (m_showPhysics && isVisible()) {
        m_debugDraw->drawWorld(*m_world, context, parentTransform * getNodeToParentTransform());
    }
}

// Score, level and lives.

void GameLayer::setUpScore(int delta) {
    m_score += delta;
    char text[16];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(m_score));
    if (m_hudMenu) static_cast<MenuItemLabel*>(m_hudMenu->getChildByTag(kScoreLabelTag))->setString(text);
}

void GameLayer::setUpLevelNumber(int levelNumber) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", levelNumber);
    if (m_hudMenu) static_cast<MenuItemLabel*>(m_hudMenu->getChildByTag(kLevelLabelTag))->setString(text);
}

// One heart per life, always: a lost life takes its heart away at once, a new one adds one.
void GameLayer::setUpLife(int delta) {
    m_lives += delta;
    const std::size_t lives = m_lives > 0 ? static_cast<std::size_t>(m_lives) : 0;
    while (m_hearts.size() > lives) {
        Sprite* heart = m_hearts.back();
        m_hearts.pop_back();
        heart->removeFromParentAndCleanup(true);
        heart->release();
    }
    Node* parent = m_hudLayer ? static_cast<Node*>(m_hudLayer) : this;
    while (m_hearts.size() < lives) {
        const float i = static_cast<float>(m_hearts.size());
        Sprite* heart = Sprite::create("GAMEPLAY/Heart.png");
        heart->setPosition({720.0f, GameConstants::levelToPointsY(465.0f - 20.0f * i)});
        heart->setVisible(true);
        parent->addChild(heart);
        heart->retain();
        m_hearts.push_back(heart);
    }
}

void GameLayer::clearHearts() {
    for (Sprite* heart : m_hearts) {
        heart->removeFromParentAndCleanup(true);
        heart->release();
    }
    m_hearts.clear();
}

void GameLayer::PostScore() {
    InterfaceManagerInstance::getInstance()->getInterfaceManager()->SubmitScore(1, m_score);
}

// Start countdown.

void GameLayer::startGetSetGoAnimation() {
    m_leftClosingBar = Sprite::create("MENU_IMAGES/ClosingBar.png");
    m_leftClosingBar->setPosition({192.0f, 512.0f});
    m_hudLayer->addChild(m_leftClosingBar, 2);
    m_rightClosingBar = Sprite::create("MENU_IMAGES/ClosingBar.png");
    m_rightClosingBar->setPosition({576.0f, 512.0f});
    m_rightClosingBar->setFlippedX(true);
    m_hudLayer->addChild(m_rightClosingBar, 2);
    m_getSetGoPanel = Sprite::create("MENU_IMAGES/GetSetGopoup.png");
    m_getSetGoPanel->setPosition({384.0f, 1237.3334f});
    m_hudLayer->addChild(m_getSetGoPanel);
    closingBarAnimation();
}

void GameLayer::closingBarAnimation() {
    std::vector<Action*> panel{MoveTo::create(0.35f, {384.0f, 512.0f})};
    for (int i = 0; i < 12; ++i) panel.push_back(RotateTo::create(0.05f, i % 2 == 0 ? 10.0f : -10.0f));
    panel.push_back(MoveTo::create(0.5f, {384.0f, -1237.3334f}));
    m_getSetGoPanel->runAction(Sequence::create(panel));
    m_leftClosingBar->runAction(
        Sequence::create(DelayTime::create(1.0f), MoveTo::create(0.25f, {-384.0f, 512.0f})));
    m_rightClosingBar->runAction(Sequence::create(DelayTime::create(1.0f),
                                                  CallFunc::create([this] { setBodyType(); }),
                                                  MoveTo::create(0.25f, {1152.0f, 512.0f})));
}

// The countdown lives on the HUD layer: it holds still with the level, and the car
// is not released behind the pause pop-up.
void GameLayer::pauseCountdown(bool paused) {
    for (Sprite* sprite : {m_leftClosingBar, m_rightClosingBar, m_getSetGoPanel}) {
        if (!sprite) continue;
        if (paused) {
            sprite->pause();
        } else {
            sprite->resume();
        }
    }
}

// Pausing the layer holds only its own callbacks. What runs on the pictures
// in it (the car's subway slide and the release at its end, a wake's blink, a
// paint burst) holds with it, or the ride would end behind the pause pop-up.
void GameLayer::holdChildren(bool held) {
    if (!held) {
        for (const RefPtr<Node>& node : m_heldChildren) node->resume();
        m_heldChildren.clear();
        return;
    }
    std::vector<Node*> pending(getChildren().begin(), getChildren().end());
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        if (!node->Node::isPaused()) {
            node->pause();
            m_heldChildren.emplace_back(node);
        }
        pending.insert(pending.end(), node->getChildren().begin(), node->getChildren().end());
    }
}

// Result flow.

void GameLayer::onPause(Ref*) {
    AdsPrioritywrapper::getInstance()->showAdvertisement(1);
    AudioEngine::getInstance()->pauseBackgroundMusic();
    GameSounds::playClick();
    GameSounds::playEffect("sfx_Pause.mp3");
    removeFromHud(m_pausePopup);
    removeFromHud(m_popupBackdrop);
    // Over the countdown's closing bars, should the pause come during it.
    m_popupBackdrop = ResultPopups::createBackdrop();
    m_hudLayer->addChild(m_popupBackdrop, kPausePopupZ);
    m_pausePopup = ResultPopups::createPausePopup(*this);
    m_hudLayer->addChild(m_pausePopup, kPausePopupZ);
    pause();
    holdChildren(true);
    pauseCountdown(true);
    m_runRecorder->onPause(m_stepsRun);
    enterState(LevelState::Paused);
}

void GameLayer::onResumeLevel(Ref*) {
    GameSounds::playClick();
    if (SettingsStore::getInstance()->getBoolForKey(SettingKeys::kMusic))
        AudioEngine::getInstance()->resumeBackgroundMusic();
    removeFromHud(m_popupBackdrop);
    removeFromHud(m_pausePopup);
    resume();
    holdChildren(false);
    pauseCountdown(false);
    // Back to where the pause came in (a countdown goes on); the dragon flight carries on.
    enterState(m_stateBeforePause);
    if (m_player->m_isDragonFlying) m_player->starMoving();
    m_runRecorder->onResume();
}

void GameLayer::onLevelFailed(Ref*) {
    AdsPrioritywrapper::getInstance()->showAdvertisement(1);
    AudioEngine::getInstance()->stopBackgroundMusic();
    GameSounds::playEffect("sfx_levelfail.mp3");
    removeFromHud(m_failedPopup);
    unschedule(kUpdateKey);
    removeFromHud(m_popupBackdrop);
    m_popupBackdrop = ResultPopups::createBackdrop();
    m_hudLayer->addChild(m_popupBackdrop);
    m_failedPopup = ResultPopups::createFailedPopup(*this);
    // Its buttons take taps once the car has come in.
    m_failedPopup->setEnabled(false);
    m_hudLayer->addChild(m_failedPopup, 0);
    m_runRecorder->endAttempt(RunOutcome::Failed, m_score, m_stepsRun);
    PostScore();
    enterState(LevelState::Failed);
}

void GameLayer::clearTrack() {
    m_player->destroyBody();
    m_obstacleManager->RemoveAllObjects();
    m_wallManager->removeAllWalls();
    clearHearts();
}

void GameLayer::LevelComplete(Ref*) {
    // The advertisement's time and the unlocked level reach the disk in one save, not two.
    SettingsStore::Batch batch(*SettingsStore::getInstance());
    AdsPrioritywrapper::getInstance()->showAdvertisement(1);
    AudioEngine::getInstance()->stopBackgroundMusic();
    removeFromHud(m_completePopup);
    unschedule(kUpdateKey);
    clearTrack();
    // A level that ends during its countdown (there is nothing left to release) takes it away.
    stopAndRemoveFromHud(m_leftClosingBar);
    stopAndRemoveFromHud(m_rightClosingBar);
    stopAndRemoveFromHud(m_getSetGoPanel);
    ++m_levelNumber;
    auto* settings = SettingsStore::getInstance();
    if (m_levelNumber > GameConstants::unlockedLevel(settings->getIntegerForKey(SettingKeys::kLevel)))
        settings->setIntegerForKey(SettingKeys::kLevel, m_levelNumber);
    m_runRecorder->endAttempt(RunOutcome::Complete, m_score, m_stepsRun);
    removeFromHud(m_popupBackdrop);
    m_popupBackdrop = ResultPopups::createBackdrop();
    m_hudLayer->addChild(m_popupBackdrop);
    if (m_levelNumber > GameConstants::kLastLevel) {
        GameSounds::playEffect("sfx_gameComplete.mp3");
        m_completePopup = ResultPopups::createGameCompletePopup(*this);
    } else {
        GameSounds::playEffect("sfx_levelComp-lete.mp3");
        m_completePopup = ResultPopups::createCompletePopup(*this);
        m_completePopup->setEnabled(false);  // until the lamppost has come in
    }
    m_hudLayer->addChild(m_completePopup, 3);
    PostScore();
    enterState(m_levelNumber > GameConstants::kLastLevel ? LevelState::GameComplete : LevelState::Complete);
}

void GameLayer::onRestartLevel(Ref*) {
    GameSounds::playClick();
    m_world->SetGravity({-GameConstants::kGravity, 0.0f});
    auto* settings = SettingsStore::getInstance();
    // The flag is cleared when a level loads, so it tells of a checkpoint of this level only;
    // without one the car starts at the bottom, on the left wall.
    if (settings->getBoolForKey(SettingKeys::kCheckpointCrossed)) {
        settings->setBoolForKey(SettingKeys::kCheckpointCrossed, false);
        if (m_startPosition.x >= GameConstants::kCentreX)
            m_world->SetGravity({GameConstants::kGravity, 0.0f});
    } else {
        m_startPosition = kDefaultStart;
    }
    if (m_lives <= 0) {
        m_startPosition = kDefaultStart;
        setUpLife(3);
    }
    LoadLevel(m_levelNumber);
    m_score = settings->getIntegerForKey(SettingKeys::kTotalScore);
    setUpScore(0);
}

void GameLayer::startLevelInNewScene(int levelNumber) {
    auto* scene = new GameScene();
    Director::getInstance()->replaceScene(scene, 0.0f);
    scene->onLoadLevel(levelNumber);
    scene->release();
}

void GameLayer::onReplayAfterPause(Ref*) {
    GameSounds::playClick();
    startLevelInNewScene(m_levelNumber);
}

void GameLayer::onReplay(Ref*) {
    GameSounds::playClick();
    removeFromHud(m_completePopup);
    startLevelInNewScene(m_levelNumber - 1);
}

void GameLayer::onNextLevel() {
    GameSounds::playClick();
    removeFromHud(m_completePopup);
    startLevelInNewScene(m_levelNumber);
}

void GameLayer::onMenuHome(Ref*) {
    GameSounds::playClick();
    SettingsStore::getInstance()->setIntegerForKey(SettingKeys::kTotalScore, 0);
    unLoadLevel();
    enterState(LevelState::Idle);
    auto* scene = new MenuScene();
    Director::getInstance()->replaceScene(scene, 0.0f);
    scene->release();
    m_score = 0;
}

// The player switched to another program: a level in play pauses as its pause button would.
void GameLayer::onFocusLost() {
    if (m_state == LevelState::Countdown || m_state == LevelState::Running) onPause(nullptr);
}

void GameLayer::onKeyReleased(KeyCode key, Event*) {
    if (key != KeyCode::Back) return;
    // On a result pop-up the key opens the pause pop-up and at once goes home.
    const bool onResult = shownResult() != LevelState::Idle;
    if (m_state != LevelState::Paused) onPause(nullptr);
    if (onResult) onMenuHome(nullptr);
}

void GameLayer::EnableTouches(Ref*, Menu* menu) {
    if (!menu) return;
    menu->setEnabled(true);
}
