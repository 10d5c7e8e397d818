// Paths and files that are not what they should be, given to the wobbity
// program headless and in a real window (under Xvfb): a folder named on the
// command line that cannot be used is a usage error (exit 2, one line naming
// it); a bad file or folder the game finds by itself is a warning and the game
// plays on; a FIFO standing in for a file is never opened for reading, so it
// cannot hang the game.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../engine/picture_bytes.h"
#include "e2e_support.h"

namespace {

using e2e::RunResult;
using e2e::TempFolder;

enum class Mode { Headless, Window };

const char* nameOf(Mode mode) {
    return mode == Mode::Headless ? "headless" : "in a window";
}

// A run that would hang is ended, and fails, instead of stalling the suite. In a
// window a script does not end the run: each ends with "quit".
RunResult run(Mode mode, const TempFolder& folder, std::vector<std::string> args,
              std::vector<std::string> environment = {}) {
    if (mode == Mode::Headless) args.insert(args.begin(), "--headless");
    std::vector<std::string> command = e2e::withFilePermissionsHeld(e2e::wobbityCommand(args));
    if (!environment.empty()) {
        environment.insert(environment.begin(), "env");
        command.insert(command.begin(), environment.begin(), environment.end());
    }
    if (mode == Mode::Window) command = e2e::inWindow(command);
    command.insert(command.begin(), {"timeout", "120"});
    return e2e::runCommand(command, folder);
}

std::size_t linesWith(const std::vector<std::string>& lines, const std::string& part) {
    std::size_t n = 0;
    for (const std::string& line : lines) n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
}

// Folders that no lookup can get through, made in the test's folder.
struct BadFolder {
    std::string what;
    std::string path;    // relative to the test's folder
    std::string reason;  // part of the one line
};

std::vector<BadFolder> makeBadFolders(const TempFolder& folder) {
    namespace fs = std::filesystem;
    fs::create_symlink("loop-b", folder.path() / "loop-a");
    fs::create_symlink("loop-a", folder.path() / "loop-b");
    fs::create_directory(folder.path() / "locked");
    fs::permissions(folder.path() / "locked", fs::perms::none);
    folder.write("plain.txt", "a file, not a folder");
    return {
        {"a 6,000-character path", std::string(6000, 'a'), "longer than 4095 characters"},
        {"a name longer than a folder's name may be", std::string(300, 'n'), "File name too long"},
        {"a loop of links", "loop-a", "Too many levels of symbolic links"},
        {"a folder without search permission", "locked/inner", "Permission denied"},
        {"a file", "plain.txt", "not a folder"},
    };
}

TEST(BadPaths, AFolderOnTheCommandLineThatCannotBeUsedIsExit2WithOneLineNamingIt) {
    for (const Mode mode : {Mode::Headless, Mode::Window}) {
        TempFolder folder;
        const std::vector<BadFolder> bad = makeBadFolders(folder);
        for (const char* option : {"--resources", "--settings-dir"}) {
            for (const BadFolder& b : bad) {
                SCOPED_TRACE(std::string(nameOf(mode)) + ": " + option + " " + b.what);
                const RunResult result = run(mode, folder, {"--frames", "1", option, b.path});
                EXPECT_EQ(result.status, 2) << result.err;
                const std::vector<std::string> lines = result.errLines();
                ASSERT_EQ(lines.size(), 1u) << result.err;
                EXPECT_EQ(lines[0].rfind(std::string("wobbity: ") + option + ": '", 0), 0u) << lines[0];
                EXPECT_NE(lines[0].find(b.reason), std::string::npos) << lines[0];
                EXPECT_LT(lines[0].size(), 300u);  // a long path is shortened
            }
        }
        std::filesystem::permissions(folder.path() / "locked", std::filesystem::perms::owner_all);
    }
}

// The settings folder the game finds by itself (under XDG_DATA_HOME) is no
// usage error: the game warns, keeps its settings in memory and plays on.
TEST(BadPaths, ABadSettingsFolderOfItsOwnIsAWarningAndTheGamePlaysOn) {
    for (const Mode mode : {Mode::Headless, Mode::Window}) {
        TempFolder folder;
        const std::vector<BadFolder> bad = makeBadFolders(folder);
        folder.write("script.txt", "frames 30\nquit\n");
        for (const BadFolder& b : bad) {
            SCOPED_TRACE(std::string(nameOf(mode)) + ": " + b.what);
            const RunResult result = run(mode, folder, {"--script", "script.txt", "--trace", "trace.jsonl"},
                                         {"XDG_DATA_HOME=" + folder.file(b.path)});
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_GE(linesWith(result.errLines(), "warning: settings: "), 1u) << result.err;
            EXPECT_NE(e2e::readFile(folder.file("trace.jsonl")).find(R"("name":"LoadingScene")"),
                      std::string::npos);
        }
        std::filesystem::permissions(folder.path() / "locked", std::filesystem::perms::owner_all);
    }
}

TEST(BadPaths, ABadWindowMemoryIsAWarningAndTheWindowOpensAtItsDefaultSize) {
    struct Case {
        std::string what;
        void (*make)(const std::string& path);
    };
    const std::vector<Case> cases = {
        {"a loop of links", [](const std::string& p) { std::filesystem::create_symlink("window.txt", p); }},
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a folder", [](const std::string& p) { std::filesystem::create_directories(p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string settings = folder.file("settings");
        std::filesystem::create_directories(settings);
        c.make(settings + "/window.txt");
        folder.write("script.txt", "frames 2\nscreenshot shot.png\nquit\n");
        const RunResult result =
            run(Mode::Window, folder, {"--script", "script.txt", "--settings-dir", settings});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_GE(linesWith(result.errLines(), "window.txt"), 1u) << result.err;
        EXPECT_EQ(linesWith(result.errLines(), "error"), 0u) << result.err;
        EXPECT_EQ(e2e::Picture(folder.file("shot.png")).width(), 768);
    }
}

// A picture whose header claims 65535 x 65535 (47 bytes) is refused with one
// line and the loading screen comes up without it; FIFOs named like the first
// level and its wall picture are passed over for the built files behind them.
TEST(BadPaths, ASizeBombAndFifosAmongTheResourcesNeitherAllocateNorHang) {
    for (const Mode mode : {Mode::Headless, Mode::Window}) {
        SCOPED_TRACE(nameOf(mode));
        TempFolder folder;
        std::filesystem::create_directories(folder.path() / "resources/GAMEPLAY");
        folder.write("resources/loading.png", picture_bytes::pngSizeBomb());
        ASSERT_EQ(::mkfifo(folder.file("resources/LevelData1.xml").c_str(), 0600), 0);
        ASSERT_EQ(::mkfifo(folder.file("resources/GAMEPLAY/PathLeft.png").c_str(), 0600), 0);
        folder.write("loading.txt", "frames 2\nscreenshot loading.png\nquit\n");
        const std::vector<std::string> resources{"--resources", folder.file("resources"), "--settings-dir",
                                                 folder.file("settings")};

        std::vector<std::string> args{"--script", "loading.txt"};
        args.insert(args.end(), resources.begin(), resources.end());
        RunResult result = run(mode, folder, args);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(linesWith(result.errLines(), "65535 x 65535 pixels is over the limit (4096 x 4096)"), 1u)
            << result.err;
        // Drawn as missing: the near-black background shows where the picture would be.
        EXPECT_TRUE(
            e2e::near(e2e::Picture(folder.file("loading.png")).atDesign(384.0f, 512.0f), {15, 16, 16}));

        folder.write("level.txt", "frames 90\nquit\n");
        args = {"--level", "1", "--script", "level.txt", "--trace", "trace.jsonl"};
        args.insert(args.end(), resources.begin(), resources.end());
        result = run(mode, folder, args);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_NE(e2e::readFile(folder.file("trace.jsonl")).find(R"("name":"GameScene")"), std::string::npos);
    }
}

}  // namespace
