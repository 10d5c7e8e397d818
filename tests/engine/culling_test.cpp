// Leaving out what is not in view must not change what is: over frames of a
// scrolling layer with hundreds of pictures that move, hide, turn, change
// layers, come and go, the frame's draw list is exactly the full list with
// the pictures wholly off screen taken out.
#include <cmath>
#include <vector>

#include "engine/draw.h"
#include "engine/sprite.h"
#include "engine_fixture.h"

using namespace engine;

namespace {

// Pictures are scattered over a layer far larger than the screen, and each frame the layer scrolls
// and up to six random changes are made. After the frame has run, expectedQuads visits the same
// unchanged scene with a context that has no view set, drops the quads whose bounding box misses
// the screen, and the test compares the rest with the director's list in order. The random numbers
// come from one seed that every call to next moves on, so a run repeats exactly, and adding or
// moving a call changes all that follows.
class CullingTest : public engine_test::EngineFixture {
  protected:
    unsigned m_seed = 2024u;
    // Gives 0 to range - 1; range must be above zero. The unsigned product wraps by definition,
    // and the lowest eight bits are dropped as they repeat soonest. With a 32-bit unsigned, the
    // first call turns 2024 into 131874305, shifted to 515134, so next(3) gives 1.
    int next(int range) {
        m_seed = m_seed * 1103515245u + 12345u;
        return static_cast<int>((m_seed >> 8) % static_cast<unsigned>(range));
    }

    Sprite* addPicture(Node& layer) {
        Sprite* sprite = Sprite::create(next(3) == 0 ? "button_down.png" : "button.png");
        // x runs from -300 to 1099 and y from -2000 to 3999. Braces evaluate left to right, so x
        // takes its number first.
        sprite->setPosition({static_cast<float>(next(1400) - 300), static_cast<float>(next(6000) - 2000)});
        layer.addChild(sprite, next(3) - 1);
        return sprite;
    }

    // What the frame would draw with nothing left out, less the quads wholly
    // outside the design area (by more than the one-point margin).
    std::vector<Quad> expectedQuads(Scene& scene) {
        DrawList full;
        DrawContext context(full);
        scene.visit(context, AffineTransform::identity(), 255, Color3B::kWhite);
        std::vector<Quad> shown;
        // The 768 by 1024 design area grown by one point on each side.
        const Rect view(-1.0f, -1.0f, 770.0f, 1026.0f);
        for (const Quad& quad : full.quads) {
            // The box starts from a corner, not from zero, which would stretch it to the origin.
            // Turned or mirrored quads may have any corner as their lowest.
            float minX = quad.corners[0].position.x, maxX = minX, minY = quad.corners[0].position.y,
                  maxY = minY;
            for (const Vertex& v : quad.corners) {
                minX = std::min(minX, v.position.x);
                maxX = std::max(maxX, v.position.x);
                minY = std::min(minY, v.position.y);
                maxY = std::max(maxY, v.position.y);
            }
            if (view.intersectsRect({minX, minY, maxX - minX, maxY - minY})) shown.push_back(quad);
        }
        return shown;
    }

    void changeSomething(Node& layer, std::vector<Sprite*>& pictures) {
        // The list must not be empty, or next would divide by zero.
        Sprite* picture = pictures[static_cast<std::size_t>(next(static_cast<int>(pictures.size())))];
        switch (next(7)) {
            case 0:
                picture->setPosition(picture->getPosition() +
                                     Vec2(0.0f, static_cast<float>(next(900) - 450)));
                break;
            case 1:
                picture->setVisible(!picture->isVisible());
                break;
            case 2:
                picture->setRotation(static_cast<float>(next(360)));
                break;
            case 3:
                picture->setScale(0.5f + static_cast<float>(next(30)) / 10.0f);
                break;
            case 4:
                picture->setLocalZOrder(next(3) - 1);
                break;
            case 5:
                // Taken off the list too, so no later change picks a sprite that has left the
                // layer.
                std::erase(pictures, picture);
                picture->removeFromParent();
                break;
            default:
                pictures.push_back(addPicture(layer));
                break;
        }
    }
};

TEST_F(CullingTest, TheDrawListIsTheFullListWithoutWhatIsWhollyOffScreen) {
    Scene* scene = runScene();
    Node* layer = Node::create();
    scene->addChild(layer);
    std::vector<Sprite*> pictures;
    for (int i = 0; i < 300; ++i) pictures.push_back(addPicture(*layer));
    std::size_t drawnAtMost = 0;
    for (int frame = 0; frame < 240; ++frame) {
        // The layer moves from y = 1000 down to -3780, carrying its pictures through the view.
        layer->setPosition({0.0f, -static_cast<float>(frame) * 20.0f + 1000.0f});
        for (int k = 0; k < 6 && !pictures.empty(); ++k) changeSomething(*layer, pictures);
        frames(1);
        const std::vector<Quad>& drawn = director()->getLastDrawList().quads;
        const std::vector<Quad> expected = expectedQuads(*scene);
        // The sizes must match before both lists are read by one index.
        ASSERT_EQ(drawn.size(), expected.size()) << "frame " << frame;
        for (std::size_t q = 0; q < drawn.size(); ++q) {
            ASSERT_EQ(drawn[q].texture, expected[q].texture) << "frame " << frame << ", quad " << q;
            for (int c = 0; c < 4; ++c) {
                ASSERT_EQ(drawn[q].corners[c].position, expected[q].corners[c].position) << "frame " << frame;
                ASSERT_EQ(drawn[q].corners[c].u, expected[q].corners[c].u);
            }
        }
        drawnAtMost = std::max(drawnAtMost, drawn.size());
    }
    EXPECT_GT(drawnAtMost, 0u);
    EXPECT_LT(drawnAtMost, pictures.size());  // pictures were left out
}

}  // namespace
