// A game scene with no level loaded, for the obstacle tests: obstacles are
// made through the manager, the car gets a body where a test wants it, and
// frames run the game layer's own loop by hand (world step, managers, car)
// together with the director's frame (actions).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameFixture.h"
#include "GameLayer.h"
#include "GameScene.h"
#include "Obstacle.h"
#include "ObstacleManager.h"
#include "Player.h"
#include "engine/director.h"
#include "engine/log.h"
#include "engine/settings.h"
#include "engine/sprite.h"

class ObstacleFixture : public GameTest {
  protected:
    static constexpr float kDt = 1.0f / 60.0f;

    void SetUp() override {
        GameTest::SetUp();
        engine::SettingsStore::getInstance()->setBoolForKey("sound", true);
        engine::setMinimumLogLevel(engine::LogLevel::Debug);  // the teleport's line is a debug line
        engine::setLogSink([this](engine::LogLevel level, const std::string& line) {
            logLines.push_back({level, line});
        });
        scene = new GameScene();
        engine::Director::getInstance()->runWithScene(scene);
        scene->release();
        layer = scene->getGameLayer();
        manager = layer->getObstacleManagerPointer();
        car = layer->getPlayer();
        world = layer->GetWorld();
    }
    void TearDown() override {
        engine::setLogSink({});
        GameTest::TearDown();
    }

    Obstacle* place(int type, engine::Vec2 at, int flip = 0) {
        return manager->createObstacleWithType(at, type, flip);
    }
    // A car body that stays where it is put: no gravity pulls it to a wall.
    void putCarAt(engine::Vec2 at) {
        world->SetGravity(b2Vec2(0.0f, 0.0f));
        car->createPlayerBody(at);
    }
    // One turn of the game loop plus the director's frame, n times.
    void play(int n = 1) {
        for (int i = 0; i < n; ++i) {
            layer->onUpdate(kDt);
            engine::Director::getInstance()->mainLoop(kDt);
        }
    }
    // The contact router's two calls, made directly.
    void touch(Obstacle* obstacle) { car->OnTouchObstale(obstacle); }
    void untouch(Obstacle* obstacle) { car->onTouchEndObstacle(obstacle); }
    bool isChildOfLayer(const engine::Node* node) const {
        for (const engine::Node* child : layer->getChildren()) {
            if (child == node) return true;
        }
        return false;
    }
    static std::string pictureOf(const Obstacle* obstacle) {
        const engine::Sprite* sprite = obstacle->getObstacleSprite();
        return sprite && sprite->getTexture() ? sprite->getTexture()->getPath() : "";
    }
    std::size_t count(const std::string& effect) const {
        std::size_t n = 0;
        for (const std::string& e : effectsPlayed()) n += e == effect;
        return n;
    }
    std::vector<std::string> warningsContaining(const std::string& text) const {
        std::vector<std::string> found;
        for (const auto& [level, line] : logLines) {
            if (level == engine::LogLevel::Warning && line.find(text) != std::string::npos)
                found.push_back(line);
        }
        return found;
    }
    bool logged(const std::string& text) const {
        for (const auto& entry : logLines) {
            if (entry.second.find(text) != std::string::npos) return true;
        }
        return false;
    }

    GameScene* scene = nullptr;  // owned by the director
    GameLayer* layer = nullptr;
    ObstacleManager* manager = nullptr;
    Player* car = nullptr;
    b2World* world = nullptr;
    std::vector<std::pair<engine::LogLevel, std::string>> logLines;
};
