// A subtree that has not changed gives the quads of its last visit again
// instead of being walked: over frames of menus, labels and pictures that
// change in every way a setter can change them (and frames where nothing
// changes), the frame's list is exactly what a full walk gives; an
// unchanged subtree is not drawn again, a changed one is.
#include <ostream>
#include <string>
#include <vector>

#include "engine/draw.h"
#include "engine/label.h"
#include "engine/menu.h"
#include "engine/sprite.h"
#include "engine_fixture.h"

using namespace engine;

namespace {

// A picture that counts its draws; it reports its drawing as Sprite does when `reported`.
class CountingSprite : public Sprite {
  public:
    static CountingSprite* create(const std::string& file, bool reported) {
        auto* sprite = autoreleased(new CountingSprite(reported));
        sprite->setTexture(file);
        return sprite;
    }
    void draw(DrawContext& context, const AffineTransform& transform, std::uint8_t opacity,
              Color3B color) override {
        ++draws;
        Sprite::draw(context, transform, opacity, color);
    }
    int draws = 0;

  protected:
    bool hasReportedDrawing() const override { return m_reported; }

  private:
    explicit CountingSprite(bool reported) : m_reported(reported) {}
    bool m_reported;
};

class DrawReuseTest : public engine_test::EngineFixture {
  protected:
    unsigned m_seed = 77u;
    int next(int range) {
        m_seed = m_seed * 1103515245u + 12345u;
        return static_cast<int>((m_seed >> 8) % static_cast<unsigned>(range));
    }

    // The frame's list as a walk of every node gives it, nothing given again.
    static std::vector<Quad> walkedInFull(Scene& scene) {
        DrawList list;
        DrawContext context(list);
        context.setReuseAllowed(false);
        context.setViewRect({0.0f, 0.0f, 768.0f, 1024.0f});
        scene.visit(context, AffineTransform::identity(), 255, Color3B::kWhite);
        return list.quads;
    }

    static void expectTheFullWalk(Scene& scene, int frame) {
        const std::vector<Quad>& drawn = director()->getLastDrawList().quads;
        const std::vector<Quad> expected = walkedInFull(scene);
        ASSERT_EQ(drawn.size(), expected.size()) << "frame " << frame;
        for (std::size_t q = 0; q < drawn.size(); ++q)
            ASSERT_TRUE(sameQuad(drawn[q], expected[q])) << "frame " << frame << ", quad " << q;
    }
};

// A group of a few pictures, and one long enough to be listed by height
// (its pictures above and below the view too) and scrolled as a camera
// scrolls a level: its pictures that stood still are placed from the
// listing kept by the last visit.
struct ChangingFrames {
    const char* name;
    int pictures;
    bool scrolled;
};

void PrintTo(const ChangingFrames& setup, std::ostream* out) {
    *out << setup.name;
}

class DrawReuseChangingTest : public DrawReuseTest, public ::testing::WithParamInterface<ChangingFrames> {};

TEST_P(DrawReuseChangingTest, EveryFrameDrawsWhatAFullWalkDrawsWhateverChanges) {
    const ChangingFrames& setup = GetParam();
    // A scrolled group's pictures lie from a third of the screen below it to twice above.
    const float height = setup.scrolled ? 3000.0f : 1000.0f;
    const float below = setup.scrolled ? 1000.0f : 0.0f;
    Scene* scene = runScene();
    auto* buttons = MenuItemImage::create("button.png", "button_down.png", "button_off.png");
    buttons->setPosition({200.0f, 900.0f});
    Label* text = Label::createWithTTF("10", engine_test::kTestFont, 24.0f);
    auto* score = MenuItemLabel::create(text);
    score->setPosition({400.0f, 900.0f});
    Menu* menu = Menu::createWithArray({buttons, score});
    menu->setPosition({0.0f, 0.0f});
    scene->addChild(menu, 2);
    Node* group = Node::create();
    scene->addChild(group);
    Sprite* parentPicture = Sprite::create("button.png");
    parentPicture->setPosition({300.0f, 300.0f});
    parentPicture->addChild(Sprite::create("button_down.png"));
    group->addChild(parentPicture);
    auto* shade = LayerColor::create({10, 20, 30, 200}, 100.0f, 50.0f);
    group->addChild(shade, -1);
    std::vector<Sprite*> pictures;
    const auto addPicture = [&] {
        Sprite* picture = Sprite::create(next(2) == 0 ? "button.png" : "button_off.png");
        picture->setPosition(
            {static_cast<float>(next(700)), static_cast<float>(next(static_cast<int>(height))) - below});
        group->addChild(picture, next(3) - 1);
        pictures.push_back(picture);
    };
    for (int i = 0; i < setup.pictures; ++i) addPicture();

    for (int frame = 0; frame < 600; ++frame) {
        // Most frames change nothing, so that kept quads are given again.
        if (next(3) == 0) {
            Sprite* picture = pictures[static_cast<std::size_t>(next(static_cast<int>(pictures.size())))];
            switch (next(18)) {
                case 0:
                    picture->setPosition(picture->getPosition() + Vec2(5.0f, -3.0f));
                    break;
                case 1:
                    picture->setVisible(!picture->isVisible());
                    break;
                case 2:
                    picture->setRotation(static_cast<float>(next(360)));
                    break;
                case 3:
                    picture->setScale(0.5f + static_cast<float>(next(20)) / 10.0f);
                    break;
                case 4:
                    picture->setOpacity(static_cast<std::uint8_t>(next(256)));
                    break;
                case 5:
                    picture->setColor({static_cast<std::uint8_t>(next(256)), 40, 200});
                    break;
                case 6:
                    picture->setLocalZOrder(next(3) - 1);
                    break;
                case 7:
                    if (pictures.size() > 2) {
                        std::erase(pictures, picture);
                        picture->removeFromParent();
                    }
                    break;
                case 8:
                    addPicture();
                    break;
                case 9:
                    picture->setTexture(next(2) == 0 ? "button_down.png" : "button.png");
                    break;
                case 10:
                    picture->setTextureRect({1.0f, 2.0f, static_cast<float>(4 + next(20)), 10.0f});
                    break;
                case 11:
                    picture->setFlippedX(!picture->isFlippedX());
                    break;
                case 12:
                    score->setString(std::to_string(next(1000)));
                    break;
                case 13:
                    text->setTextColor({static_cast<std::uint8_t>(next(256)), 0, 0, 255});
                    break;
                case 14:
                    if (text->isShadowEnabled()) {
                        text->disableShadow();
                    } else {
                        text->enableShadow();
                    }
                    break;
                case 15:
                    if (next(2) == 0) {
                        buttons->selected();
                    } else {
                        buttons->unselected();
                    }
                    break;
                case 16:
                    buttons->setEnabled(!buttons->isEnabled());
                    break;
                default:
                    group->setCascadeOpacityEnabled(!group->isCascadeOpacityEnabled());
                    group->setOpacity(static_cast<std::uint8_t>(next(256)));
                    menu->setPosition({static_cast<float>(next(3)), 0.0f});
                    break;
            }
        }
        if (setup.scrolled) group->setPosition({0.0f, -static_cast<float>((frame * 7) % 1400)});
        frames(1);
        ASSERT_NO_FATAL_FAILURE(expectTheFullWalk(*scene, frame));
    }
}

INSTANTIATE_TEST_SUITE_P(Groups, DrawReuseChangingTest,
                         ::testing::Values(ChangingFrames{"few", 6, false},
                                           ChangingFrames{"listed", 150, true}),
                         [](const ::testing::TestParamInfo<ChangingFrames>& param) {
                             return param.param.name;
                         });

TEST_F(DrawReuseTest, AnUnchangedSubtreeIsNotDrawnAgainUntilSomethingInItChanges) {
    Scene* scene = runScene();
    Node* reported = Node::create();
    CountingSprite* kept = CountingSprite::create("button.png", true);
    reported->addChild(kept);
    reported->addChild(Sprite::create("button_down.png"));
    scene->addChild(reported);
    // A subclass that does not say its drawing follows its setters is drawn every
    // frame, and so is everything its parent holds.
    Node* unreported = Node::create();
    CountingSprite* walked = CountingSprite::create("button.png", false);
    unreported->addChild(walked);
    scene->addChild(unreported);

    frames(3);  // walked, walked and kept, given again
    EXPECT_EQ(kept->draws, 2);
    frames(10);
    EXPECT_EQ(kept->draws, 2);
    EXPECT_EQ(walked->draws, 13);
    ASSERT_NO_FATAL_FAILURE(expectTheFullWalk(*scene, 13));

    const int before = kept->draws;
    kept->setFlippedX(true);
    frames(1);
    EXPECT_EQ(kept->draws, before + 1);
    // The same values again are no change: walked once more to be kept, then given again.
    kept->setFlippedX(true);
    kept->setPosition(kept->getPosition());
    frames(10);
    EXPECT_EQ(kept->draws, before + 2);
    ASSERT_NO_FATAL_FAILURE(expectTheFullWalk(*scene, 24));
    // Given another transform: walked again, and right.
    reported->setPosition({20.0f, 0.0f});
    frames(1);
    ASSERT_NO_FATAL_FAILURE(expectTheFullWalk(*scene, 25));
}

}  // namespace
