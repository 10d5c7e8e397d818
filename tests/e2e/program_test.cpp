// The wobbity program run headless from scripts: its trace, its screenshots,
// its settings, and its answers to bad command lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "engine/settings.h"

namespace {

using e2e::Picture;
using e2e::RunResult;
using e2e::TempFolder;

// Runs a script headless with a trace in its own folder; the settings stay there too.
RunResult runScript(const TempFolder& folder, const std::string& script,
                    std::vector<std::string> extra = {}) {
    // The script and the trace are named without a folder, yet the tests read the trace back
    // through folder.file, so the program has to run with the test's folder as its working
    // directory.
    folder.write("script.txt", script);
    std::vector<std::string> args{"--headless",  "--script",       "script.txt",           "--trace",
                                  "trace.jsonl", "--settings-dir", folder.file("settings")};
    // The extra options go behind the fixed ones, so a test can add a frame limit or settings
    // without repeating the rest.
    args.insert(args.end(), extra.begin(), extra.end());
    return e2e::runWobbity(args, folder);
}

// The records of one kind, as written.
std::vector<std::string> linesWith(const std::vector<std::string>& lines, const std::string& part) {
    // A plain substring search, not a JSON parse: the part must match the trace's spacing and key
    // order exactly. Matches keep the order of the file and duplicates stay, so callers can
    // compare whole sequences or count.
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        if (line.find(part) != std::string::npos) found.push_back(line);
    }
    return found;
}

TEST(Program, ScriptedRunTracesTheSceneAndTheLifecycleAtTheirFramesAndTimes) {
    TempFolder folder;
    const RunResult run = runScript(folder,
                                    "# the loading screen, then a trip to the background\n"
                                    "\n"
                                    "frames 30\n"
                                    "background\n"
                                    "wait 1\n"
                                    "foreground\n"
                                    "tap 384 512\n"
                                    "key back\n"
                                    "wait 0.5\n"
                                    "background\n");
    ASSERT_EQ(run.status, 0) << run.err;
    // No frame runs while in the background, so the resume comes at the
    // pause's frame; a tap and a key take two frames each, and the first frame
    // after coming back has a dt of 0 (63 frames of time in 64 frames).
    const std::vector<std::string> lines = e2e::readLines(folder.file("trace.jsonl"));
    // Comparing the whole list also proves that no second scene appeared: the tap and the back key
    // leave the loading screen up, and the run ends before the menu comes.
    EXPECT_EQ(linesWith(lines, R"("ev":"scene")"),
              (std::vector<std::string>{R"({"frame":0,"t":0,"ev":"scene","name":"LoadingScene"})"}));
    // Time is frames divided by 60: frame 30 is at 0.5. After it come 2 frames of tap, 2 of key
    // and 30 of waiting, which makes frame 64, but one of them added no time, so t is 63 / 60 =
    // 1.05. The last pause has no resume because the script ends in the background.
    EXPECT_EQ(linesWith(lines, R"("ev":"music")"), (std::vector<std::string>{
                                                       R"({"frame":30,"t":0.5,"ev":"music","op":"pause"})",
                                                       R"({"frame":30,"t":0.5,"ev":"music","op":"resume"})",
                                                       R"({"frame":64,"t":1.05,"ev":"music","op":"pause"})",
                                                   }));
    // Coming back restarts the advertisement wait: the stamp is stored and flushed.
    EXPECT_EQ(linesWith(lines, "LAUNCHADSTARTTIME").size(), 1u);
}

TEST(Program, SameScriptSameTraceAndSameScreenshot) {
    const std::string script = "frames 7\ntap 100 100\nwait 0.3\nscreenshot shot.png\nbackground\n";
    // Two folders, so the second run cannot start from settings the first one stored; both
    // launches begin from the same empty state.
    TempFolder first, second;
    ASSERT_EQ(runScript(first, script).status, 0);
    ASSERT_EQ(runScript(second, script).status, 0);
    // The files are compared as whole strings, so anything in a trace that varies between runs,
    // such as a clock reading, would fail here.
    EXPECT_EQ(e2e::readFile(first.file("trace.jsonl")), e2e::readFile(second.file("trace.jsonl")));
    const std::string shot = e2e::readFile(first.file("shot.png"));
    // Two empty strings would compare equal below, so the picture must first be shown to hold
    // something.
    EXPECT_FALSE(shot.empty());
    EXPECT_EQ(shot, e2e::readFile(second.file("shot.png")));
}

TEST(Program, ScreenshotsShowTheLoadingPictureAndThenTheMenuAtDesignSize) {
    TempFolder folder;
    // One frame is enough for the loading picture; the 5.5 seconds that follow must outlast the
    // loading screen so that the second shot finds the menu.
    const RunResult run =
        runScript(folder, "frames 1\nscreenshot loading.png\nwait 5.5\nscreenshot menu.png\n");
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* name : {"loading", "menu"}) {
        SCOPED_TRACE(name);
        const Picture shot(folder.file(std::string(name) + ".png"));
        ASSERT_TRUE(shot.isLoaded());
        EXPECT_EQ(shot.width(), 768);
        EXPECT_EQ(shot.height(), 1024);
        // Full-screen pictures: what is drawn is the picture itself, pixel for pixel.
        const Picture art(std::string(WOBBITY_RESOURCES_DIR) + (std::string(name) == "loading"
                                                                    ? "/loading.png"
                                                                    : "/MENU_IMAGES/MenuScreenBase.png"));
        ASSERT_TRUE(art.isLoaded());
        // Two sample points stand for the whole picture. Both pictures are read at the same design
        // point, so the comparison does not depend on how design points map to rows.
        for (const engine::Vec2 p : {engine::Vec2(384.0f, 700.0f), engine::Vec2(100.0f, 900.0f)}) {
            EXPECT_TRUE(e2e::near(shot.atDesign(p.x, p.y), art.atDesign(p.x, p.y))) << p.x << "," << p.y;
        }
    }
}

TEST(Program, SettingsFromTheCommandLineAreStoredBeforeTheLaunchAndTraced) {
    TempFolder folder;
    // Marked as launched before, so the launch's seeding leaves them alone and
    // only fills in the seeded keys that are missing.
    const RunResult run =
        runScript(folder, "frames 1\n",
                  {"--setting", "isnotFirstLaunch=true", "--setting", "Level=4", "--setting=music=false"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> trace = e2e::readLines(folder.file("trace.jsonl"));
    // The checks below index up to trace[6], so a shorter trace has to stop the test here.
    ASSERT_GE(trace.size(), 7u);
    // The value's type follows from its text: 4 is stored as an int and false as a bool. The
    // checks start at the second record, as isnotFirstLaunch was the first setting given.
    EXPECT_EQ(trace[1], R"({"frame":0,"t":0,"ev":"setting","key":"Level","type":"int","value":4})");
    EXPECT_EQ(trace[2], R"({"frame":0,"t":0,"ev":"setting","key":"music","type":"bool","value":false})");
    // Seeding adds records for just the keys still missing. Level and music came from the command
    // line, so they get no second record with a default value.
    EXPECT_EQ(trace[3],
              R"({"frame":0,"t":0,"ev":"setting","key":"isCheck_PointCrossed","type":"bool","value":false})");
    EXPECT_EQ(trace[4], R"({"frame":0,"t":0,"ev":"setting","key":"sound","type":"bool","value":true})");
    EXPECT_EQ(trace[5], R"({"frame":0,"t":0,"ev":"setting","key":"TotalScore","type":"int","value":0})");
    // The scene record comes after the settings, which shows they were all in place before the
    // first scene started.
    EXPECT_EQ(trace[6], R"({"frame":0,"t":0,"ev":"scene","name":"LoadingScene"})");
    EXPECT_NE(run.err.find(R"(lacked "isCheck_PointCrossed", "sound")"), std::string::npos) << run.err;

    // A fresh store reads the folder after the program has ended, so these checks cover what
    // reached the disk, not just what was traced.
    engine::SettingsStore stored(folder.file("settings"));
    EXPECT_EQ(stored.getIntegerForKey("Level"), 4);
    EXPECT_TRUE(stored.hasKey("music"));
    // The fallback is true, the opposite of the stored value, so a lost setting could not pass as
    // false.
    EXPECT_FALSE(stored.getBoolForKey("music", true));
}

TEST(Program, FrameLimitEndsTheRunBeforeTheScriptDoes) {
    TempFolder folder;
    // The script wants 10 frames before its screenshot but the limit stops the run at 5. That
    // counts as a normal end, hence status 0.
    const RunResult run = runScript(folder, "frames 10\nscreenshot late.png\n", {"--frames", "5"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(std::filesystem::exists(folder.file("late.png")));
}

TEST(Program, QuitEndsTheScriptAtOnce) {
    TempFolder folder;
    const RunResult run = runScript(folder, "frames 2\nquit\nscreenshot never.png\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(std::filesystem::exists(folder.file("never.png")));
}

// With a window (on the dummy video driver, whose screen is 1024 x 768) the
// program opens at the size it remembers, or at the largest 3:4 size that
// fits, and remembers the size it had at the end.
TEST(Program, AWindowOpensAtItsRememberedSizeAndScreenshotsKeepTheDesignSize) {
    TempFolder folder;
    const std::string settings = folder.file("settings");
    // Reads the file anew at each call, because every run below may rewrite it.
    const auto remembered = [&] { return e2e::readFile(settings + "/window.txt"); };
    folder.write("shot.txt", "frames 2\nscreenshot shot.png\n");
    // No --headless here, so a window opens. The limit of 3 frames leaves room for the script's 2
    // frames and its screenshot.
    const std::vector<std::string> args{"--frames", "3", "--settings-dir", settings, "--script", "shot.txt"};

    ASSERT_EQ(e2e::runWobbity(args, folder).status, 0);
    // With nothing remembered the program picks the size itself: 720 high gives 720 * 3 / 4 = 540
    // wide.
    EXPECT_EQ(remembered(), "wobbity-window 1\n540 720\n");

    std::filesystem::create_directories(settings);
    folder.write("settings/window.txt", "wobbity-window 1\n600 400\n");
    ASSERT_EQ(e2e::runWobbity(args, folder).status, 0);
    // 600 x 400 is not 3:4, but it fits on the 1024 x 768 screen, so it is kept as it is rather
    // than corrected to the design's shape.
    EXPECT_EQ(remembered(), "wobbity-window 1\n600 400\n");
    const Picture shot(folder.file("shot.png"));
    EXPECT_EQ(shot.width(), 768);
    EXPECT_EQ(shot.height(), 1024);
    const Picture art(std::string(WOBBITY_RESOURCES_DIR) + "/loading.png");
    EXPECT_TRUE(e2e::near(shot.atDesign(384.0f, 700.0f), art.atDesign(384.0f, 700.0f)));

    // A size the screen can no longer hold is forgotten.
    folder.write("settings/window.txt", "wobbity-window 1\n3000 400\n");
    // 3000 is wider than the screen's 1024. The whole size is dropped, not just the width: the
    // height of 400 would have fitted, yet the result is 540 x 720 again.
    ASSERT_EQ(e2e::runWobbity(args, folder).status, 0);
    EXPECT_EQ(remembered(), "wobbity-window 1\n540 720\n");
}

TEST(Program, HelpAndVersion) {
    TempFolder folder;
    const RunResult help = e2e::runWobbity({"--help"}, folder);
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--windowed", "--fullscreen", "--resources", "--settings-dir", "--setting",
                               "--level", "--headless", "--dt", "--frames", "--script", "--trace"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    const RunResult version = e2e::runWobbity({"--version"}, folder);
    EXPECT_EQ(version.status, 0);
    // Searching backwards from position 0 can match at the very start and nowhere else, so this
    // tests that the output begins with the name.
    EXPECT_EQ(version.out.rfind("wobbity ", 0), 0u) << version.out;
}

// Bad command lines and bad scripts: exit status 2 and one line that names the problem.
TEST(Program, BadOptionsAndScriptsExitWithOneLineNamingTheProblem) {
    struct Case {
        std::vector<std::string> args;
        std::string script;  // written to bad.txt when not empty
        std::string named;   // what the error line must mention
    };
    const std::vector<Case> cases = {
        {{"--frobnicate"}, "", "--frobnicate"},
        {{"--dt", "fast"}, "", "fast"},
        {{"--dt", "0"}, "", "--dt"},
        {{"--frames", "-3"}, "", "--frames"},
        {{"--frames"}, "", "needs a value"},
        {{"--level", "zero"}, "", "--level"},
        {{"--setting", "Level"}, "", "KEY=VALUE"},
        {{"--setting", "Level=four"}, "", "four"},
        {{"--windowed", "--fullscreen"}, "", "together"},
        {{"--headless=yes"}, "", "takes no value"},
        {{"stray"}, "", "stray"},
        {{"--headless"}, "", "--script"},
        {{"--headless", "--script", "missing.txt"}, "", "missing.txt"},
        {{"--headless", "--frames", "1", "--resources", "no-such-folder"}, "", "no-such-folder"},
        {{"--headless", "--script", "bad.txt"}, "frames 1\njump 3\n", "bad.txt:2: unknown command 'jump'"},
        {{"--headless", "--script", "bad.txt"}, "tap 10\n", "bad.txt:1: usage: tap X Y"},
        {{"--headless", "--script", "bad.txt"}, "\n# fine\nwait soon\n", "bad.txt:3:"},
        {{"--headless", "--script", "bad.txt"}, "key escape\n", "unknown key 'escape'"},
        {{"--fit", "wide"}, "", "--fit"},
        {{"--headless", "--script", "bad.txt"}, "screenshot shot.jpg\n", ".png"},
        {{"--headless", "--script", "bad.txt"}, "tap 1 nan\n", "not a point"},
        {{"--headless", "--frames", "1", "--trace", "no-such-folder/trace.jsonl"}, "", "--trace"},
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps one case's bad.txt from being found by the next.
        TempFolder folder;
        if (!c.script.empty()) folder.write("bad.txt", c.script);
        const RunResult run = e2e::runWobbity(c.args, folder);
        const std::string what = ::testing::PrintToString(c.args);
        EXPECT_EQ(run.status, 2) << what << "\n" << run.err;
        const std::vector<std::string> lines = run.errLines();
        // Must be an ASSERT, since lines[0] is read next and would not exist if nothing was
        // printed. A failure here also ends the cases that follow.
        ASSERT_EQ(lines.size(), 1u) << what << "\n" << run.err;
        EXPECT_NE(lines[0].find(c.named), std::string::npos) << what << ": " << lines[0];
    }
}

// Takes a variable out of the environment (which the program inherits) while alive.
class WithoutVariable {
  public:
    explicit WithoutVariable(const char* name) : m_name(name) {
        const char* value = std::getenv(name);
        // Remembers whether the variable existed at all, so that one set to an empty value is
        // restored and one that was unset stays unset.
        m_had = value != nullptr;
        // The text is copied before unsetenv, as the pointer from getenv may not stay valid once
        // the environment changes.
        if (m_had) m_value = value;
        unsetenv(name);
    }
    ~WithoutVariable() {
        if (m_had) setenv(m_name, m_value.c_str(), 1);
    }
    // A copy would put the variable back when it was destroyed, while the original still means to
    // keep it out.
    WithoutVariable(const WithoutVariable&) = delete;
    WithoutVariable& operator=(const WithoutVariable&) = delete;

  private:
    // Just the pointer is kept, so the name must outlive the object; string literals do.
    const char* m_name;
    bool m_had = false;
    std::string m_value;
};

TEST(Program, WithoutADisplayItSaysSoAndSuggestsHeadless) {
    TempFolder folder;
    // These need names: unnamed temporaries would restore the variables at the end of the
    // statement, before the program starts. SDL_VIDEODRIVER goes too, since a driver such as dummy
    // would let a window open without a display.
    const WithoutVariable display("DISPLAY"), wayland("WAYLAND_DISPLAY"), driver("SDL_VIDEODRIVER");
    const RunResult run = e2e::runWobbity({"--frames", "1"}, folder);
    // A missing display ends with status 1, apart from the 2 that stands for a bad command line or
    // script.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errLines().size(), 1u) << run.err;
    EXPECT_NE(run.err.find("--headless"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("xvfb-run"), std::string::npos) << run.err;
}

}  // namespace
