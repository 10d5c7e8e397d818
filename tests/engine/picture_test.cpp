// Picture headers: the size a file claims is read before anything decodes it,
// and a picture over the limits (or a file that is not a regular one) is
// refused with one line and drawn as missing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "engine/image.h"
#include "engine/sprite.h"
#include "engine/texture.h"
#include "engine_fixture.h"
#include "leaf_test_support.h"
#include "picture_bytes.h"

namespace {

using engine::PictureHeader;
using engine::readPictureHeader;
using leaf_test::LogCapture;
using leaf_test::TempFolder;
using leaf_test::writeBytes;

TEST(PictureHeader, TheSizeIsReadFromPngAndJpegHeadersAndBrokenHeadersGiveNone) {
    struct Case {
        const char* what;
        std::string bytes;
        int width;  // 0: no size can be read
        int height;
    };
    const std::string png = picture_bytes::png(3, 2);
    const std::string jpeg = picture_bytes::jpegHeader(640, 480);
    const std::vector<Case> cases = {
        {"a whole PNG", png, 3, 2},
        {"the 47-byte size bomb", picture_bytes::pngSizeBomb(), 65535, 65535},
        {"a PNG claiming 2^32 - 1 a side",
         picture_bytes::pngSignature() + picture_bytes::ihdr(0xFFFFFFFFu, 1), 2147483647, 1},
        {"a JPEG frame header", jpeg, 640, 480},
        {"a JPEG claiming 65535 x 65535", picture_bytes::jpegHeader(65535, 65535), 65535, 65535},
        {"a JPEG with fill bytes before its frame header",
         std::string("\xFF\xD8\xFF\xFF\xFF", 5) + jpeg.substr(3), 640, 480},
        {"a PNG cut inside its header", png.substr(0, 20), 0, 0},
        {"a PNG without IHDR first", picture_bytes::pngSignature() + picture_bytes::chunk("IEND", ""), 0, 0},
        {"a PNG of width 0", picture_bytes::pngSignature() + picture_bytes::ihdr(0, 5), 0, 0},
        {"a JPEG cut inside its frame header", jpeg.substr(0, jpeg.size() - 8), 0, 0},
        {"a JPEG whose scan comes before any frame header", std::string("\xFF\xD8\xFF\xDA\x00\x02", 6), 0, 0},
        {"a JPEG of height 0 (given later)", picture_bytes::jpegHeader(640, 0), 0, 0},
        {"a JPEG segment of length 0", std::string("\xFF\xD8\xFF\xE0\x00\x00", 6), 0, 0},
        {"a GIF", "GIF89a\x01\x00\x01\x00", 0, 0},
        {"nothing", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<PictureHeader> header = readPictureHeader(c.bytes);
        if (c.width == 0) {
            EXPECT_FALSE(header.has_value());
            continue;
        }
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(header->width, c.width);
        EXPECT_EQ(header->height, c.height);
    }
}

TEST(PictureHeader, PicturesOverFourThousandAndNinetySixASideAreRefused) {
    EXPECT_EQ(engine::pictureSizeRefusal({"PNG", 4096, 4096}), "");
    EXPECT_EQ(engine::pictureSizeRefusal({"PNG", 4097, 1}),
              "4097 x 1 pixels is over the limit (4096 x 4096)");
    EXPECT_NE(engine::pictureSizeRefusal({"JPEG", 1, 4097}), "");
    EXPECT_NE(engine::pictureSizeRefusal({"PNG", 20000, 20000}), "");
    EXPECT_NE(engine::pictureSizeRefusal({"PNG", 2147483647, 2147483647}), "");
}

class PictureLoadingTest : public engine_test::EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        engine::FileUtils::getInstance()->addSearchPath(m_folder.path(), true);
    }
    engine::TextureCache& cache() { return director()->getTextureCache(); }

    TempFolder m_folder;
};

// The headless backend decodes what passes (so its sizes are real), like the
// window's backend; both read through the same header check.
TEST_F(PictureLoadingTest, APictureOverTheLimitsIsRefusedOnceAndDrawnAsMissing) {
    writeBytes(m_folder / "bomb.png", picture_bytes::pngSizeBomb());
    writeBytes(m_folder / "wide.png", picture_bytes::png(4097, 2));
    writeBytes(m_folder / "widest.png", picture_bytes::png(4096, 2));
    writeBytes(m_folder / "bomb.jpg", picture_bytes::jpegHeader(20000, 20000));
    ASSERT_EQ(picture_bytes::pngSizeBomb().size(), 47u);
    LogCapture logs;
    for (int use = 0; use < 3; ++use) {
        EXPECT_EQ(cache().addImage("bomb.png"), nullptr);
        EXPECT_EQ(cache().addImage("wide.png"), nullptr);
        EXPECT_EQ(cache().addImage("bomb.jpg"), nullptr);
    }
    const std::vector<std::string> lines = logs.problems();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "pictures: refusing " + (m_folder / "bomb.png") +
                            ": 65535 x 65535 pixels is over the limit (4096 x 4096)");
    EXPECT_NE(lines[1].find("wide.png: 4097 x 2 pixels is over the limit"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("bomb.jpg: 20000 x 20000 pixels is over the limit"), std::string::npos)
        << lines[2];

    // At the limit the picture is decoded as usual.
    const engine::Texture* widest = cache().addImage("widest.png");
    ASSERT_NE(widest, nullptr);
    EXPECT_EQ(widest->getSize(), engine::Size(4096.0f, 2.0f));

    // A refused picture is drawn as a missing one is: a sprite of no size.
    engine::Scene* scene = runScene();
    engine::Sprite* sprite = engine::Sprite::create("bomb.png");
    scene->addChild(sprite);
    frames(1);
    EXPECT_EQ(sprite->getContentSize(), engine::Size());
    EXPECT_EQ(logs.problems().size(), 3u);
}

// A FIFO with no writer would block the decoder's open() for good.
TEST_F(PictureLoadingTest, AFifoNamedLikeAPictureIsMissingAndNeverOpened) {
    const std::string fifo = m_folder / "loading.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    LogCapture logs;
    EXPECT_EQ(cache().addImage("loading.png"), nullptr);
    EXPECT_EQ(backend().loadImage(fifo).id, engine::kNoTexture);  // even given its full path
    ASSERT_EQ(logs.problems().size(), 2u);
    EXPECT_NE(logs.problems()[0].find("missing asset: loading.png"), std::string::npos);
    EXPECT_NE(logs.problems()[1].find("not a regular file"), std::string::npos) << logs.problems()[1];
}

}  // namespace
