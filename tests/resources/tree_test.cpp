// The tree is complete: every file of the manifest, every committed file of Resources/ and every asset
// the game's code names is there, and each one decodes.
#include <gtest/gtest.h>

#include <SDL_ttf.h>

#include <filesystem>
#include <set>

#include "resource_tree.h"

namespace wobbity_test {
namespace {

namespace fs = std::filesystem;

// The names are collected in a set, so the final count is of distinct names and a duplicate cannot
// make up for a missing one.
TEST(ResourceManifest, NamesEachFileOfTheTreeOnceWithItsSourceAndSize) {
    const std::vector<ManifestEntry> entries = readManifest();
    std::set<std::string> names;
    for (const ManifestEntry& entry : entries) {
        SCOPED_TRACE(entry.name);
        EXPECT_TRUE(names.insert(entry.name).second) << "listed twice";
        // The spec is the third field of a line, so an empty one means that the line has fewer
        // than three fields.
        EXPECT_FALSE(entry.spec.empty()) << "needs a source and a size or length";
        EXPECT_TRUE(fs::is_regular_file(sourcePath("art/" + entry.source))) << "source art/" << entry.source;
    }
    // The game names 124 pictures, sounds and fonts; the level files come from Resources/.
    EXPECT_EQ(names.size(), 124U);
}

TEST(ResourceTree, EveryPictureDecodesAtItsManifestSize) {
    for (const ManifestEntry& entry : readManifest()) {
        if (!hasSuffix(entry.name, ".png") && !hasSuffix(entry.name, ".jpg")) continue;
        SCOPED_TRACE(entry.name);
        const std::optional<Picture> picture = loadPicture(entry.name);
        // An ASSERT, because the next line dereferences the picture. It ends the test at the first
        // missing one, while a wrong size is only noted and the loop goes on.
        ASSERT_TRUE(picture.has_value()) << "missing or not a picture";
        EXPECT_EQ(std::to_string(picture->width) + "x" + std::to_string(picture->height), entry.spec);
    }
}

TEST(ResourceTree, EverySoundDecodesToItsManifestLength) {
    for (const ManifestEntry& entry : readManifest()) {
        if (!hasSuffix(entry.name, ".mp3")) continue;
        SCOPED_TRACE(entry.name);
        // The length comes from the decoded samples, not from the file's header. With the
        // tolerance below, a spec of "0.5" accepts 0.4 to 0.6 seconds.
        const std::optional<Sound> sound = loadSound(entry.name);
        ASSERT_TRUE(sound.has_value()) << "missing or not an MP3 the mixer can decode";
        // The encoder pads a few milliseconds at either end.
        EXPECT_NEAR(sound->seconds(), std::stod(entry.spec), 0.1);
    }
}

TEST(ResourceTree, EveryFontOpensAndDrawsDigits) {
    for (const ManifestEntry& entry : readManifest()) {
        if (!hasSuffix(entry.name, ".ttf")) continue;
        SCOPED_TRACE(entry.name);
        TTF_Font* font = TTF_OpenFont(resourcePath(entry.name).c_str(), 27);
        ASSERT_NE(font, nullptr) << TTF_GetError();
        int width = 0;
        int height = 0;
        // This lays the text out without rendering it. More than 50 pixels for ten digits means
        // more than 5 for a digit on average, so a face with empty digits fails.
        EXPECT_EQ(TTF_SizeUTF8(font, "0123456789", &width, &height), 0);
        EXPECT_GT(width, 50);
        EXPECT_GT(height, 20);
        TTF_CloseFont(font);
    }
}

TEST(ResourceTree, HoldsACopyOfEveryCommittedResourcesFile) {
    const fs::path committed = sourcePath("Resources");
    if (!fs::is_directory(committed)) GTEST_SKIP() << "nothing committed under Resources/";
    for (const fs::directory_entry& file : fs::recursive_directory_iterator(committed)) {
        if (!file.is_regular_file()) continue;
        // The path below Resources/ is kept, subfolders included, with forward slashes:
        // Resources/a/b.xml is looked up as a/b.xml.
        const std::string relative = fs::relative(file.path(), committed).generic_string();
        SCOPED_TRACE(relative);
        // Checked before the contents, because readFile gives an empty string for a missing file,
        // which would equal an empty committed one.
        ASSERT_TRUE(fs::is_regular_file(resourcePath(relative))) << "not copied into the tree";
        EXPECT_EQ(readFile(resourcePath(relative)), readFile(file.path()));
    }
}

TEST(GameCode, FindsTheAssetNamesItQuotes) {
    // The sample puts names in both kinds of comment, a lone quote in a character literal that
    // would turn strings inside out if it opened one, printf patterns and strings with other
    // endings. Only the three real names may come back.
    const std::string code = R"cpp(
        // "commented/out.png" is not a name the game uses
        auto* car = Sprite::create("GAMEPLAY/DefaultCar.png");
        char quote = '"';
        playEffect("sfx_click.mp3"); /* "OBSTACLE/Stop.png" */
        format("LevelData%d.xml");
        format("%d.png");
        label("fonts/arial.ttf", "Privacy Policy");
    )cpp";
    EXPECT_EQ(quotedAssetNames(code),
              (std::vector<std::string>{"GAMEPLAY/DefaultCar.png", "sfx_click.mp3", "fonts/arial.ttf"}));
}

// Whatever the game's code quotes must be in the tree, under exactly that name.
TEST(GameCode, EveryQuotedAssetIsInTheTree) {
    const fs::path classes = sourcePath("Classes");
    if (!fs::is_directory(classes)) GTEST_SKIP() << "no Classes/ yet";
    // Only files directly in Classes/ are read, not those in subfolders.
    for (const fs::directory_entry& file : fs::directory_iterator(classes)) {
        const std::string extension = file.path().extension().string();
        if (!file.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
        // An EXPECT inside the loop lets a single run list all the missing names.
        for (const std::string& name : quotedAssetNames(readFile(file.path()))) {
            EXPECT_TRUE(fs::is_regular_file(resourcePath(name)))
                << file.path().filename().string() << " names \"" << name << "\", which the tree lacks";
        }
    }
}

}  // namespace
}  // namespace wobbity_test
