// The playing field: the Box2D world under sideways gravity, the car, the
// walls, the obstacles and the finish line. A tap reverses gravity; every
// frame steps the world in fixed steps and moves the camera so the car stays 300 points
// above the bottom of the screen. Also the level's result flow: pause, crash,
// completion and the pop-ups' buttons.
#pragma once

#include <box2d/box2d.h>

#include <memory>
#include <vector>

#include "Obstacle.h"
#include "engine/actions.h"
#include "engine/event.h"
#include "engine/scene.h"

namespace engine {
class Menu;
class Sprite;
}  // namespace engine
class BackGround;
class GameScene;
class HudLayer;
class LevelEnd;
class MyContactListener;
class ObstacleManager;
class PhysicsDebugDraw;
class Player;
class RunRecorder;
class wallManager;

// Where the level stands. The result flow moves it on (GameLayer::enterState,
// the one place that changes it); what takes taps, the pause button and the
// HUD menu follow from it.
enum class LevelState {
    Idle,          // built, no level loaded yet, or left for the menu
    Countdown,     // the level is loaded and the car waits for the countdown
    Running,       // the car is released
    Paused,        // the pause pop-up is up; the layer holds still
    Failed,        // the level-failed pop-up is up
    Complete,      // the level-complete pop-up is up
    GameComplete,  // the last level is complete
};

// The state's name in the "flow" trace record ("" for Idle, which is not traced).
const char* levelStateName(LevelState state);

class GameLayer : public engine::Layer {
  public:
    GameLayer();
    ~GameLayer() override;
    const char* getClassName() const override { return "GameLayer"; }

    void setUpScene(GameScene* scene) { m_gameScene = scene; }
    void setUpGame(HudLayer* hudLayer, BackGround* backGround);
    void LoadLevel(int levelNumber);
    void unLoadLevel();
    void setBodyType();
    void onUpdate(float dt);

    virtual bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    virtual void onTouchMoved(engine::Touch*, engine::Event*) {}
    virtual void onTouchEnded(engine::Touch*, engine::Event*) {}
    // Space (a controller's A) is the tap on the desktop; F3 shows the physics shapes.
    virtual void onKeyPressed(engine::KeyCode key, engine::Event* event);
    virtual void onKeyReleased(engine::KeyCode key, engine::Event* event);
    // The window lost the keyboard focus: a level in play pauses.
    void onFocusLost();

    // The car's own hold on the taps (a slow-down, a crash); every load lets go of it.
    void setTouchEnable(bool enable) { m_isTouchEnable = enable; }
    // Whether a tap reverses gravity now: while the level counts down or runs,
    // unless the car holds the taps or is crashing.
    bool isTouchEnable() const;
    // The car's speed-up holds this off for a moment, and a crash waits for it.
    // It reads on only while the car is released.
    void setLayerTouchEnabled(bool enabled) { m_layerTouchEnabled = enabled; }
    bool isLayerTouchEnabled() const { return m_state == LevelState::Running && m_layerTouchEnabled; }
    void setPlayerPositionWithCheckPoint(engine::Vec2 position) { m_startPosition = position; }
    void setBoolMagnet(bool on) { m_isMagnetTouched = on; }
    bool getIsMagnetTouched() const { return m_isMagnetTouched; }
    b2World* GetWorld() const { return m_world.get(); }
    engine::Vec2 getPlayerPosition() const;
    engine::Vec2 getEndSpritePosition() const;
    std::vector<engine::RefPtr<Obstacle>> getObstacleArray() const;
    ObstacleManager* getObstacleManagerPointer() const { return m_obstacleManager.get(); }
    wallManager* getWallManager() const { return m_wallManager.get(); }
    LevelEnd* getLevelEndPointer() const { return m_levelEnd.get(); }
    Player* getPlayer() const { return m_player.get(); }
    HudLayer* getHudLayer() const { return m_hudLayer; }
    // Records the attempts and shows the best run's ghost.
    RunRecorder* getRunRecorder() const { return m_runRecorder.get(); }

    // Score, level and lives display.
    void setUpScore(int delta);
    void setUpLevelNumber(int levelNumber);
    void setUpLife(int delta);
    void PostScore();

    // Start countdown.
    void startGetSetGoAnimation();
    void closingBarAnimation();

    // Result flow.
    void onPause(engine::Ref* sender);
    void onResumeLevel(engine::Ref* sender);
    void onLevelFailed(engine::Ref* sender);
    void LevelComplete(engine::Ref* sender);
    void onRestartLevel(engine::Ref* sender);
    void onReplayAfterPause(engine::Ref* sender);
    void onReplay(engine::Ref* sender);
    void onNextLevel();
    void onMenuHome(engine::Ref* sender);
    void EnableTouches(engine::Ref* sender, engine::Menu* menu);

    // What tests and tools read.
    int getScore() const { return m_score; }
    // The sound the next rhythm bar touched plays: the notes of a melody, in turn.
    const char* nextRhythmNote();
    int getLives() const { return m_lives; }
    int getLevelNumber() const { return m_levelNumber; }
    LevelState getLevelState() const { return m_state; }
    bool isPaused() const { return m_state == LevelState::Paused; }
    long long getStepsRun() const {
        return m_stepsRun;
    }  // fixed steps of the world since the layer was built
    bool isPausePopupShown() const { return m_state == LevelState::Paused; }
    // A result stays shown under a pause pop-up opened over it (the back key's way home).
    bool isFailedPopupShown() const { return shownResult() == LevelState::Failed; }
    bool isCompletePopupShown() const {
        return shownResult() == LevelState::Complete || shownResult() == LevelState::GameComplete;
    }
    engine::Vec2 getStartPosition() const { return m_startPosition; }
    engine::Menu* getHudMenu() const { return m_hudMenu; }
    engine::Menu* getPausePopup() const { return m_pausePopup; }
    engine::Menu* getFailedPopup() const { return m_failedPopup; }
    engine::Menu* getCompletePopup() const { return m_completePopup; }
    const std::vector<engine::Sprite*>& getHearts() const { return m_hearts; }
    engine::LookAtCamera* getCamera() const { return m_camera.get(); }
    // Physics debug shapes over the level (a developer's switch, off by default).
    void setPhysicsDebugDraw(bool on);
    bool isPhysicsDebugDraw() const { return m_showPhysics; }
    void visit(engine::DrawContext& context, const engine::AffineTransform& parentTransform,
               std::uint8_t parentOpacity, engine::Color3B parentColor) override;

  private:
    friend class ResultPopups;

    // The one place the state changes: the HUD follows it and the "flow" record is written.
    void enterState(LevelState next);
    // The result pop-up that is up, if any, or Idle.
    LevelState shownResult() const;
    void clearHearts();
    // Takes a pop-up piece off the HUD layer with cleanup and forgets it.
    template <typename T>
    static void removeFromHud(T*& node) {
        if (!node) return;
        node->removeFromParentAndCleanup(true);
        node = nullptr;
    }
    void stopAndRemoveFromHud(engine::Sprite*& sprite);
    void faceCar();
    void followCar();
    void pauseCountdown(bool paused);
    void holdChildren(bool held);
    void flipCar(bool mirrored);
    void clearTrack();
    void tracePlay() const;
    // The fixed steps of the frame: world, obstacles, walls and car, in this order.
    void runSteps(float dt);
    void startLevelInNewScene(int levelNumber);

    std::unique_ptr<b2World> m_world;
    std::unique_ptr<PhysicsDebugDraw> m_debugDraw;
    std::unique_ptr<MyContactListener> m_contactListener;
    HudLayer* m_hudLayer = nullptr;      // the scene's, not owned
    BackGround* m_backGround = nullptr;  // the scene's, not owned
    engine::RefPtr<Player> m_player;
    engine::RefPtr<ObstacleManager> m_obstacleManager;
    engine::RefPtr<wallManager> m_wallManager;
    engine::RefPtr<LevelEnd> m_levelEnd;
    std::unique_ptr<RunRecorder> m_runRecorder;
    GameScene* m_gameScene = nullptr;  // the parent scene, not owned
    // Children of the HUD layer while shown.
    engine::Menu* m_hudMenu = nullptr;
    engine::Menu* m_pausePopup = nullptr;
    engine::Menu* m_failedPopup = nullptr;
    engine::Sprite* m_popupBackdrop = nullptr;
    engine::Sprite* m_getSetGoPanel = nullptr;
    engine::Sprite* m_leftClosingBar = nullptr;
    engine::Sprite* m_rightClosingBar = nullptr;
    engine::Menu* m_completePopup = nullptr;
    std::vector<engine::Sprite*> m_hearts;  // each retained while listed
    engine::Vec2 m_startPosition;
    engine::Vec2 m_playerPosition;
    engine::Vec2 m_prevPlayerPosition;
    LevelState m_state = LevelState::Idle;
    LevelState m_stateBeforePause = LevelState::Idle;  // where a resume goes back to
    int m_lives = 3;
    int m_levelNumber = 0;
    int m_score = 0;
    int m_rhythmNotesPlayed = 0;  // since the level was loaded
    engine::RefPtr<engine::LookAtCamera> m_camera;
    std::vector<engine::RefPtr<engine::Node>> m_heldChildren;  // paused with the level, resumed with it
    bool m_isMagnetTouched = false;
    bool m_isTouchEnable = true;
    bool m_layerTouchEnabled = false;
    bool m_showPhysics = false;
    long long m_pendingTicks = 0;  // frame time not yet stepped, in ticks
    long long m_stepsRun = 0;
};
