// Labels: real sizes from the font and the glyph picture, what is drawn, and
// that text is rendered once per change, not once per frame.
#include <gtest/gtest.h>

#include <string>

#include "engine/director.h"
#include "engine/label.h"
#include "engine/scene.h"
#include "engine/texture.h"
#include "engine_fixture.h"

using namespace engine;

namespace {

using engine_test::kTestFont;

// Checks text labels in two ways: through their reported size, and through the quads in the
// backend's last drawn frame. A label has to be in the running scene and a frame has to be drawn
// before its quads can be read. Character-map labels allow exact numbers, as every cell has the
// same size, while sizes from a real font are compared with bounds and ratios. Texture identifiers
// and the live texture count show when text was rendered again.
class LabelTest : public engine_test::EngineFixture {
  protected:
    // The level numbers' picture: 12 cells of 37 x 47, '.', '/', then '0' to '9'.
    static Label* levelNumber(const std::string& text) {
        // The last argument is the character in the first cell, and a cell's index is the distance
        // from it: '1' is 49, '.' is 46, so '1' uses cell 3.
        Label* label = Label::createWithCharMap("glyphs_37x47.png", 37, 47, '.');
        label->setString(text);
        return label;
    }
    // Returns a reference to what the backend holds for the last frame, so call it again after
    // each frames() instead of keeping a quad across one.
    const std::vector<Quad>& drawn() { return backend().getLastFrame().quads; }
};

TEST_F(LabelTest, CharMapIsOneCellPerCharacter) {
    Scene* scene = runScene();
    Label* label = levelNumber("12345");
    // Five cells of 37 make 185; the height is that of one cell.
    EXPECT_EQ(label->getContentSize(), Size(185.0f, 47.0f));
    EXPECT_EQ(label->getAnchorPoint(), Vec2(0.5f, 0.5f));
    label->setPosition(200.0f, 100.0f);
    scene->addChild(label);
    frames(1);

    ASSERT_EQ(drawn().size(), 5u);
    // '1' is the fourth cell: u from 3 x 37 / 444; the label is centred on its position.
    const Quad& first = drawn()[0];
    EXPECT_FLOAT_EQ(first.corners[0].u, 3.0f * 37.0f / 444.0f);
    EXPECT_FLOAT_EQ(first.corners[1].u, 4.0f * 37.0f / 444.0f);
    // With the anchor in the middle the text reaches half its size to each side: 185 / 2 = 92.5
    // and 47 / 2 = 23.5.
    EXPECT_FLOAT_EQ(first.corners[0].position.x, 200.0f - 92.5f);
    EXPECT_FLOAT_EQ(first.corners[0].position.y, 100.0f - 23.5f);
    EXPECT_FLOAT_EQ(drawn()[4].corners[1].position.x, 200.0f + 92.5f);

    label->setString("7");
    EXPECT_EQ(label->getContentSize(), Size(37.0f, 47.0f));
    label->setString("");
    // Empty text has no width but keeps the height of one line.
    EXPECT_EQ(label->getContentSize(), Size(0.0f, 47.0f));
}

TEST_F(LabelTest, CharMapCharacterWithoutACellIsABlankOfTheSameWidth) {
    Scene* scene = runScene();
    Label* label = levelNumber("1-A:2");  // '-' is before '.', 'A' and ':' are past '9'
    scene->addChild(label);
    frames(1);
    // All five characters take up width, though only two of them have a picture.
    EXPECT_EQ(label->getContentSize().width, 5.0f * 37.0f);
    ASSERT_EQ(drawn().size(), 2u);
    // '1' stands in place 0 and '2' in place 4, so the three blanks between them still move '2'
    // along by four cells.
    EXPECT_FLOAT_EQ(drawn()[1].corners[0].position.x - drawn()[0].corners[0].position.x, 4.0f * 37.0f);
}

TEST_F(LabelTest, TtfSizeComesFromTheRealFont) {
    runScene();
    const Size one = Label::createWithTTF("1", kTestFont, 27.0f)->getContentSize();
    const Size many = Label::createWithTTF("12345", kTestFont, 27.0f)->getContentSize();
    const Size big = Label::createWithTTF("12345", kTestFont, 54.0f)->getContentSize();
    EXPECT_GT(one.width, 5.0f);
    EXPECT_GT(one.height, 20.0f);
    // Bounds instead of exact widths, since the advance of each glyph and its rounding depend on
    // the font.
    EXPECT_GT(many.width, 4.0f * one.width);
    EXPECT_EQ(many.height, one.height) << "one line";
    // Twice the font size gives about twice the width; 1.8 leaves room for rounding to whole
    // pixels.
    EXPECT_GT(big.width, 1.8f * many.width);

    // A text box fixes the size; a box width alone wraps long text onto more lines.
    Label* boxed = Label::createWithTTF("Settings", kTestFont, 50.0f, Size(319.0f, 80.0f), TextHAlign::Center,
                                        TextVAlign::Center);
    EXPECT_EQ(boxed->getContentSize(), Size(319.0f, 80.0f));
    const std::string explanation =
        "Turn off audio permission so this app won't capture your TV viewership details.";
    // A height of 0 leaves the height free, so it grows with the number of wrapped lines.
    Label* wrapped = Label::createWithTTF(explanation, kTestFont, 25.0f, Size(200.0f, 0.0f));
    EXPECT_EQ(wrapped->getContentSize().width, 200.0f);
    // The height of one line was measured at size 27 and is scaled to 25 here; more than three
    // such lines shows that the text really wrapped.
    EXPECT_GT(wrapped->getContentSize().height, 3.0f * one.height * 25.0f / 27.0f);

    const Size system = Label::createWithSystemFont("12345", "Arial", 27.0f)->getContentSize();
    EXPECT_GT(system.width, 4.0f * one.width) << "the system font is real too";
}

TEST_F(LabelTest, MissingFontFallsBackToTheDefaultSans) {
    runScene();
    Label* label = Label::createWithTTF("Privacy Policy", "fonts/no-such-font.ttf", 40.0f);
    // A label without glyphs would have no such width, so this shows that the text was rendered
    // with some usable font.
    EXPECT_GT(label->getContentSize().width, 100.0f);
}

TEST_F(LabelTest, TextIsRenderedOncePerChange) {
    Scene* scene = runScene();
    Label* label = Label::createWithTTF("0", kTestFont, 27.0f);
    scene->addChild(label);
    frames(3);
    // The baseline is taken once the label has been drawn, so its own texture is included in the
    // count.
    const std::size_t textures = backend().getLiveTextureCount();
    const TextureId first = drawn().at(0).texture;
    frames(3);
    // Both setters repeat values the label already has, so neither may cause a new picture.
    label->setString("0");
    label->setDimensions(0.0f, 0.0f);
    frames(1);
    EXPECT_EQ(drawn().at(0).texture, first) << "same request: the same picture";

    label->setString("150");
    frames(1);
    EXPECT_NE(drawn().at(0).texture, first);
    // A new identifier with an unchanged count means that one texture was made and one was freed;
    // a leak would raise the count by one.
    EXPECT_EQ(backend().getLiveTextureCount(), textures) << "the old picture was released";
}

TEST_F(LabelTest, ShadowIsTheSamePictureDrawnFirstAtTheOffset) {
    Scene* scene = runScene();
    Label* label = Label::createWithTTF("OPT-OUT :", kTestFont, 40.0f, Size(300.0f, 250.0f),
                                        TextHAlign::Center, TextVAlign::Center);
    label->enableShadow({0, 0, 0, 171}, {2.0f, -2.0f}, 0);
    // With the anchor at the lower left corner, the label's position is the text quad's first
    // corner, so the offsets can be read directly.
    label->setAnchorPoint({0.0f, 0.0f});
    label->setPosition(10.0f, 20.0f);
    label->setColor(Color3B::kRed);
    scene->addChild(label);
    frames(1);

    ASSERT_EQ(drawn().size(), 2u);
    const Quad& shadow = drawn()[0];
    const Quad& text = drawn()[1];
    EXPECT_EQ(shadow.texture, text.texture);
    // The shadow keeps its own colour and alpha; the red set on the label reaches the text alone.
    EXPECT_EQ(shadow.corners[0].color, (Color4B{0, 0, 0, 171}));
    EXPECT_EQ(text.corners[0].color, (Color4B{255, 0, 0, 255}));
    // The offset is added to the text's corner: 10 + 2 = 12 and 20 - 2 = 18.
    EXPECT_EQ(shadow.corners[0].position, Vec2(12.0f, 18.0f));
    EXPECT_EQ(text.corners[0].position, Vec2(10.0f, 20.0f));
    EXPECT_EQ(text.corners[2].position, Vec2(310.0f, 270.0f));

    label->setOpacity(0);
    frames(1);
    // The shadow goes too, although its own alpha is 171: the label's opacity governs both quads.
    EXPECT_TRUE(drawn().empty());
}

}  // namespace
