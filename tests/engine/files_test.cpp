// File utilities: where an asset is found, what a missing or hostile name gets.
#include "engine/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "leaf_test_support.h"

namespace {

using engine::FileUtils;
using leaf_test::LogCapture;
using leaf_test::TempFolder;
using leaf_test::writeBytes;

// Two asset folders; the process-wide search paths come back as they were.
class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Saved before anything is changed, since FileUtils is one shared instance and other tests
        // in the process use the same search paths.
        m_savedPaths = files()->getSearchPaths();
        writeBytes(m_first / "same.txt", "first");
        writeBytes(m_second / "same.txt", "second");
        writeBytes(m_second / "GAMEPLAY/only_second.txt", "second only");
        // Two dots inside a name are legal. Only a whole path component of ".." leads to a parent
        // folder, so a plain substring check would wrongly refuse this file.
        writeBytes(m_second / "dots..in..name.txt", "not a parent folder");
        // A folder with a picture's name, to show that existing on disk is not enough to count as
        // an asset.
        std::filesystem::create_directory(m_first / "folder.png");
        // One path is given without a closing slash and one with it. The expected results hold a
        // single slash in both cases, so the join has to cope with either form.
        files()->setSearchPaths({m_first.path(), m_second.path() + "/"});
    }
    void TearDown() override { files()->setSearchPaths(m_savedPaths); }

    static FileUtils* files() { return FileUtils::getInstance(); }

    TempFolder m_first;
    TempFolder m_second;
    std::vector<std::string> m_savedPaths;
};

TEST_F(FilesTest, TheFirstSearchPathHoldingTheFileWins) {
    EXPECT_EQ(files()->fullPathForFilename("same.txt"), m_first / "same.txt");
    EXPECT_EQ(files()->fullPathForFilename("GAMEPLAY/only_second.txt"),
              m_second / "GAMEPLAY/only_second.txt");
    EXPECT_EQ(files()->fullPathForFilename("dots..in..name.txt"), m_second / "dots..in..name.txt");

    // The flag puts the folder in front. It was already in the list as the second entry, and now
    // its "same.txt" wins over the first folder's.
    files()->addSearchPath(m_second.path(), true);
    EXPECT_EQ(files()->fullPathForFilename("same.txt"), m_second / "same.txt");
    // With no search paths a relative name is not found at all; there is no fallback to the
    // working directory.
    files()->setSearchPaths({});
    EXPECT_EQ(files()->fullPathForFilename("same.txt"), "");
}

TEST_F(FilesTest, AMissingAssetIsLoggedOnceNamingItAndTheSearchPaths) {
    LogCapture logs;
    // A hundred lookups stand for a game asking for the same picture in every frame; the log must
    // hold one line, not a hundred.
    for (int frame = 0; frame < 100; ++frame) {
        EXPECT_EQ(files()->fullPathForFilename("GAMEPLAY/missing_wall.png"), "");
    }
    ASSERT_EQ(logs.problems().size(), 1u);
    const std::string line = logs.problems()[0];
    // rfind with position 0 matches only at the start of the line, so this is a "starts with"
    // check.
    EXPECT_EQ(line.rfind("missing asset: GAMEPLAY/missing_wall.png (searched: ", 0), 0u) << line;
    EXPECT_NE(line.find(m_first.path()), std::string::npos) << line;
    EXPECT_NE(line.find(m_second.path()), std::string::npos) << line;

    // A folder is not an asset, and probing never logs.
    EXPECT_FALSE(files()->isFileExist("folder.png"));
    // A name that has not been looked up before, so the silence cannot come from the rule that a
    // missing asset is logged once.
    EXPECT_FALSE(files()->isFileExist("another_missing.png"));
    EXPECT_TRUE(files()->isFileExist("same.txt"));
    EXPECT_EQ(logs.problems().size(), 1u);
}

TEST_F(FilesTest, NamesThatLeaveTheSearchPathsAreRefused) {
    writeBytes(m_first / "inner/secret.txt", "outside the second folder");
    // Both temporary folders have the same parent, so going up from the second and down into the
    // first reaches a real file.
    const std::string escape =
        "../" + std::filesystem::path(m_first.path()).filename().string() + "/same.txt";
    // Proves that the path leads to an existing file; otherwise an empty result could just mean
    // "not found" and say nothing about refusal.
    ASSERT_TRUE(std::filesystem::exists(m_second / escape));
    // The explicit length 13 (8 + 1 + 4) keeps the zero byte and ".png" in the string. Cut at the
    // zero byte, the name would be "same.txt", which exists. The last entry is an absolute name
    // with no file behind it.
    const std::vector<std::string> refused = {
        escape,
        "GAMEPLAY/../same.txt",
        "..",
        "GAMEPLAY/..",
        "",
        std::string("same.txt\0.png", 13),
        m_second / "no_such_file.txt",
    };
    LogCapture logs;
    for (const std::string& name : refused) {
        EXPECT_EQ(files()->fullPathForFilename(name), "") << name;
        EXPECT_FALSE(files()->isFileExist(name)) << name;
    }
    // Seven names, each tried through both functions, give seven lines: one problem per name and
    // not one per call.
    EXPECT_EQ(logs.problems().size(), refused.size());
    EXPECT_NE(logs.problems()[0].find("refused asset name"), std::string::npos) << logs.problems()[0];

    // An absolute name that exists is the caller's own file.
    EXPECT_EQ(files()->fullPathForFilename(m_second / "same.txt"), m_second / "same.txt");
}

TEST_F(FilesTest, ReadFileReadsWholeRegularFilesUpToTheCap) {
    const std::string path = m_second / "same.txt";
    EXPECT_EQ(FileUtils::readFile(path), "second");
    // "second" has 6 bytes, so the cap is inclusive: 6 reads the file, while 5 gives no value
    // instead of the first five bytes.
    EXPECT_EQ(FileUtils::readFile(path, 6), "second");
    LogCapture logs;
    EXPECT_EQ(FileUtils::readFile(path, 5), std::nullopt);
    EXPECT_EQ(FileUtils::readFile(m_second / "missing.txt"), std::nullopt);
    EXPECT_EQ(FileUtils::readFile(m_first.path()), std::nullopt);
    // One line for each failure: over the cap, missing, and a folder in place of a file.
    EXPECT_EQ(logs.problems().size(), 3u);
}

// A FIFO with no writer would block a plain open() for good; a device would
// never end; a loop of links never resolves. None is an asset or is read.
TEST_F(FilesTest, SpecialFilesAreNeitherFoundNorReadAndNeverBlock) {
    const std::string fifo = m_first / "GAMEPLAY/PathLeft.png";
    std::filesystem::create_directories(m_first / "GAMEPLAY");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The link's target is its own name, so resolving it comes back to itself until the system
    // gives up.
    std::filesystem::create_symlink("loop.xml", m_first / "loop.xml");
    LogCapture logs;
    for (const std::string& path : {fifo, m_first / "loop.xml", std::string("/dev/zero")}) {
        EXPECT_EQ(FileUtils::readFile(path), std::nullopt) << path;
        std::string reason;
        // The result is -1, so there is no descriptor to close, and the cause comes back through
        // the reason string.
        EXPECT_EQ(FileUtils::openRegularFile(path, reason), -1) << path;
        EXPECT_FALSE(reason.empty());
    }
    // Each path is tried by two functions but yields one line.
    EXPECT_EQ(logs.problems().size(), 3u);
    EXPECT_NE(logs.problems()[0].find("not a regular file"), std::string::npos) << logs.problems()[0];
    EXPECT_FALSE(files()->isFileExist("GAMEPLAY/PathLeft.png"));
    EXPECT_FALSE(files()->isFileExist("loop.xml"));
}

}  // namespace
