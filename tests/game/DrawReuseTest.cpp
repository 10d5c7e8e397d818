// The HUD, the pop-ups and the menus give the quads of their last visit again
// while they stay the same: every frame of a level played through to its
// finish pop-up, and of one paused and resumed, draws exactly what a full
// walk of the scene draws.
#include <gtest/gtest.h>

#include <string>

#include "GameFixture.h"
#include "GameLayer.h"
#include "GameScene.h"
#include "engine/director.h"
#include "engine/draw.h"

using namespace engine;

namespace {

class DrawReuseTest : public GameTest {
  protected:
    GameLayer* play(int level) {
        auto* scene = new GameScene();
        Director::getInstance()->runWithScene(scene);
        scene->release();
        scene->onLoadLevel(level);
        return scene->getGameLayer();
    }

    // After each frame: the list the director built against a walk of every node.
    void checkedFrames(int n) {
        for (int i = 0; i < n; ++i) {
            frames(1);
            ASSERT_NO_FATAL_FAILURE(expectTheFullWalk());
        }
    }
    void checkedTap(Vec2 point) {
        press(point);
        ASSERT_NO_FATAL_FAILURE(expectTheFullWalk());
        release(point);
        ASSERT_NO_FATAL_FAILURE(expectTheFullWalk());
    }

    void expectTheFullWalk() {
        ++m_frame;
        Director* director = Director::getInstance();
        DrawList full;
        DrawContext context(full);
        context.setReuseAllowed(false);
        const Size design = director->getWinSize();
        context.setViewRect({0.0f, 0.0f, design.width, design.height});
        director->getRunningScene()->visit(context, AffineTransform::identity(), 255, Color3B::kWhite);
        const std::vector<Quad>& drawn = director->getLastDrawList().quads;
        ASSERT_EQ(drawn.size(), full.quads.size()) << "frame " << m_frame;
        for (std::size_t q = 0; q < drawn.size(); ++q)
            ASSERT_TRUE(sameQuad(drawn[q], full.quads[q])) << "frame " << m_frame << ", quad " << q;
    }

    int m_frame = 0;
};

TEST_F(DrawReuseTest, ALevelPlayedToItsFinishDrawsWhatAFullWalkDraws) {
    GameLayer* layer = play(13);
    for (const SolutionStep& step : readSolution(13)) {
        if (step.isTap) {
            ASSERT_NO_FATAL_FAILURE(checkedTap(step.point));
        } else {
            ASSERT_NO_FATAL_FAILURE(checkedFrames(step.frames));
        }
    }
    ASSERT_NO_FATAL_FAILURE(checkedFrames(120));
    EXPECT_TRUE(layer->isCompletePopupShown());
}

TEST_F(DrawReuseTest, APauseAndAResumeDrawWhatAFullWalkDraws) {
    GameLayer* layer = play(2);
    ASSERT_NO_FATAL_FAILURE(checkedFrames(150));
    ASSERT_NO_FATAL_FAILURE(checkedTap({43.2f, 981.3333f}));  // the pause button
    EXPECT_TRUE(layer->isPausePopupShown());
    ASSERT_NO_FATAL_FAILURE(checkedFrames(40));
    ASSERT_NO_FATAL_FAILURE(checkedTap({192.0f, 533.333f}));  // resume
    EXPECT_FALSE(layer->isPausePopupShown());
    ASSERT_NO_FATAL_FAILURE(checkedFrames(600));
}

}  // namespace
