// The desktop program's parts on their own: the command line, the script
// parser and runner, the trace lines, the remembered window size and the
// frames' beat.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop_run.h"
#include "e2e_support.h"
#include "engine/event.h"
#include "options.h"
#include "script.h"
#include "trace_writer.h"
#include "window_memory.h"

namespace {

using desktop::ParseOutcome;

TEST(Options, EveryOptionIsReadInBothForms) {
    // Both spellings are mixed in one call, and "--setting" comes three times to show that repeats
    // add up in order instead of replacing each other.
    const desktop::ParseResult parsed = desktop::parseOptions(
        {"--fullscreen", "--resources", "levels", "--settings-dir=/tmp/s", "--setting", "Level=4",
         "--setting=sound=false", "--setting", "TotalScore=-12", "--level", "3", "--headless", "--dt=0.02",
         "--frames", "600", "--script", "play.txt", "--trace=out.jsonl"});
    ASSERT_EQ(parsed.outcome, ParseOutcome::Run) << parsed.error;
    const desktop::Options& o = parsed.options;
    EXPECT_TRUE(o.fullscreen);
    EXPECT_TRUE(o.headless);
    EXPECT_FALSE(o.windowed);
    EXPECT_EQ(o.resourcesDir, "levels");
    EXPECT_EQ(o.settingsDir, "/tmp/s");
    // The entries are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(o.settings.size(), 3u);
    EXPECT_EQ(o.settings[0].key, "Level");
    EXPECT_FALSE(o.settings[0].isBool);
    EXPECT_EQ(o.settings[0].value, 4);
    // A setting's value is a number even when it is a boolean: "sound=false" is stored as 0 with
    // isBool set, which is what tells it from "sound=0".
    EXPECT_TRUE(o.settings[1].isBool);
    EXPECT_EQ(o.settings[1].value, 0);
    EXPECT_EQ(o.settings[2].value, -12);
    EXPECT_EQ(o.level, 3);
    // The fallbacks differ from the expected values, so an option that was not read shows up as a
    // plain mismatch.
    EXPECT_DOUBLE_EQ(o.dt.value_or(0.0), 0.02);
    EXPECT_EQ(o.frames.value_or(0), 600);
    EXPECT_EQ(o.scriptPath, "play.txt");
    EXPECT_EQ(o.tracePath, "out.jsonl");
}

TEST(Options, NothingGivenMeansAWindowAtTheClocksPace) {
    const desktop::ParseResult parsed = desktop::parseOptions({});
    ASSERT_EQ(parsed.outcome, ParseOutcome::Run);
    EXPECT_FALSE(parsed.options.headless);
    EXPECT_FALSE(parsed.options.dt.has_value());
    EXPECT_FALSE(parsed.options.frames.has_value());
    // 0 stands for no level chosen. It cannot be mixed up with a real choice, because "--level 0"
    // is refused.
    EXPECT_EQ(parsed.options.level, 0);
}

TEST(Options, HelpAndVersionWinOverWhatFollows) {
    EXPECT_EQ(desktop::parseOptions({"--help", "--bogus"}).outcome, ParseOutcome::Help);
    EXPECT_EQ(desktop::parseOptions({"--version"}).outcome, ParseOutcome::Version);
}

TEST(Options, OutOfRangeValuesAreErrors) {
    // 2147483648 is one more than a 32-bit signed integer holds. The others are an empty key, a
    // key with a space, steps of time that are too long, negative or infinite, a fraction of a
    // frame, a level below 1 and an empty path.
    const std::vector<std::vector<std::string>> bad = {
        {"--setting", "Level=2147483648"},
        {"--setting", "=3"},
        {"--setting", "two words=1"},
        {"--dt", "1.5"},
        {"--dt", "-0.1"},
        {"--dt", "inf"},
        {"--frames", "1.5"},
        {"--level", "0"},
        {"--script="},
    };
    for (const auto& args : bad) {
        const desktop::ParseResult parsed = desktop::parseOptions(args);
        EXPECT_EQ(parsed.outcome, ParseOutcome::Error) << ::testing::PrintToString(args);
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
    }
}

// Records what a script does, each with the number of frames run before it.
class RecordingHost : public desktop::ScriptHost {
  public:
    // Turns each event into a short line of text, so that a whole script can be checked by
    // comparing one list.
    void queueInput(const engine::InputEvent& input) override {
        std::string what;
        if (input.kind == engine::InputEvent::Kind::Touch) {
            // Indexed by the phase's own number, so this order has to match the order of the enum.
            // Coordinates lose their fraction, which is enough for the whole-number points in
            // these scripts.
            const char* phases[] = {"began", "moved", "ended", "cancelled"};
            what = std::string("touch ") + phases[static_cast<int>(input.phase)] + " " +
                   std::to_string(static_cast<int>(input.location.x)) + "," +
                   std::to_string(static_cast<int>(input.location.y));
        } else if (input.kind == engine::InputEvent::Kind::FocusLost) {
            what = "focus lost";
        } else {
            // Touches and lost focus are dealt with above, so whatever is not a key press is
            // logged as a release.
            what = std::string(input.kind == engine::InputEvent::Kind::KeyPressed ? "press " : "release ") +
                   std::to_string(input.keyCode);
        }
        log.push_back(std::to_string(frames) + ": " + what);
    }
    void enterBackground() override { log.push_back(std::to_string(frames) + ": background"); }
    void enterForeground() override { log.push_back(std::to_string(frames) + ": foreground"); }
    bool saveScreenshot(const std::string& path, std::string& error) override {
        log.push_back(std::to_string(frames) + ": screenshot " + path);
        // The error is filled in even when the screenshot succeeds, so the runner has to go by the
        // returned answer and not by whether there is a message.
        error = "disk full";
        return path != "fails.png";
    }

    // Counted by play(), not by the runner, so it stands for the frames that the program would
    // have run.
    int frames = 0;
    std::vector<std::string> log;
};

// Runs a script to its end at a fixed dt; the runner's last answer.
desktop::ScriptRunner::Next play(const std::string& text, RecordingHost& host, std::string& error,
                                 double dt = 1.0 / 60.0) {
    desktop::Script script;
    // An ASSERT would not compile here, because it returns nothing and this function has a result.
    EXPECT_TRUE(desktop::parseScript(text, "test.txt", script, error)) << error;
    desktop::ScriptRunner runner(std::move(script));
    // The answer Frame means that one frame is due before the next call. Counting it only after
    // advance() gives every command the number of frames that were complete when it happened.
    for (;;) {
        const desktop::ScriptRunner::Next next = runner.advance(dt, host, error);
        if (next != desktop::ScriptRunner::Next::Frame) return next;
        ++host.frames;
    }
}

TEST(Script, CommandsHappenAtTheirFrames) {
    RecordingHost host;
    std::string error;
    // Each touch, key press, key release and loss of focus is followed by a frame, so a tap or a
    // key takes two. That puts the loss of focus at 13, its own frame makes 14, and the wait adds
    // six to reach 20. Background, foreground and screenshot take no frame, so all three share 20,
    // and waiting for nothing adds none.
    const auto end = play(
        "frames 2\n"
        "tap 10 20\n"
        "  # an indented comment\n"
        "down 1 2\nmove 3 4\nup 5 6\n"
        "key back\nkey space\n"
        "key backtab\nfocus-lost\n"
        "wait 0.1\n"
        "background\nforeground\n"
        "screenshot a.png\n"
        "wait 0\nframes 0\n",
        host, error);
    EXPECT_EQ(end, desktop::ScriptRunner::Next::End);
    // The host logs key codes as numbers, so the expected lines are built from the enum and keep
    // working if its values change.
    const int back = static_cast<int>(engine::KeyCode::Back);
    const int space = static_cast<int>(engine::KeyCode::Space);
    const int backTab = static_cast<int>(engine::KeyCode::BackTab);
    EXPECT_EQ(host.log, (std::vector<std::string>{
                            "2: touch began 10,20",
                            "3: touch ended 10,20",
                            "4: touch began 1,2",
                            "5: touch moved 3,4",
                            "6: touch ended 5,6",
                            "7: press " + std::to_string(back),
                            "8: release " + std::to_string(back),
                            "9: press " + std::to_string(space),
                            "10: release " + std::to_string(space),
                            "11: press " + std::to_string(backTab),
                            "12: release " + std::to_string(backTab),
                            "13: focus lost",
                            "20: background",  // wait 0.1 is six frames of 1/60
                            "20: foreground",
                            "20: screenshot a.png",
                        }));
    EXPECT_EQ(host.frames, 20);
}

TEST(Script, WaitCountsTheFramesTime) {
    RecordingHost host;
    std::string error;
    play("wait 1\n", host, error, 0.02);
    // 1 / 0.02 is 50. Rounding in the added-up time must not let a 51st frame slip in.
    EXPECT_EQ(host.frames, 50);
    // The host is used again, so the count starts over for the second script.
    host.frames = 0;
    play("wait 0.05\n", host, error, 0.02);  // a partial frame still runs
    // 0.05 / 0.02 is 2.5, which is rounded up to 3 so that the wait is never shorter than asked.
    EXPECT_EQ(host.frames, 3);
}

TEST(Script, QuitStopsAndAFailedScreenshotFailsWithItsLine) {
    RecordingHost host;
    std::string error;
    EXPECT_EQ(play("frames 1\nquit\nframes 5\n", host, error), desktop::ScriptRunner::Next::Quit);
    // Only the frame before the quit has run; the five after it are dropped.
    EXPECT_EQ(host.frames, 1);
    EXPECT_EQ(play("frames 1\n\nscreenshot fails.png\nframes 5\n", host, error),
              desktop::ScriptRunner::Next::Failed);
    EXPECT_EQ(error, "test.txt:3: disk full");
}

TEST(Script, BadLinesNameTheirLineAndProblem) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Each message is compared in full, so these lines also fix the wording. Numbers of the wrong
    // kind are quoted back, a bad point is quoted with both its coordinates, and "Quit" shows that
    // commands are case-sensitive.
    const Case cases[] = {
        {"fly\n", "s.txt:1: unknown command 'fly'"},
        {"frames 1\n\nwait\n", "s.txt:3: usage: wait SECONDS"},
        {"wait -1\n", "s.txt:1: '-1' is not a number of seconds (0 or more)"},
        {"frames 2.5\n", "s.txt:1: '2.5' is not a number of frames (0 or more)"},
        {"tap 1 2 3 4\n", "s.txt:1: usage: tap X Y [FINGER]"},
        {"down 1 2 10\n", "s.txt:1: '10' is not a finger (0 to 9)"},
        {"move x 2\n", "s.txt:1: 'x 2' is not a point (X Y in design points)"},
        {"key\n", "s.txt:1: usage: key back | space | enter | tab | backtab | up | down | left | right"},
        {"key escape\n",
         "s.txt:1: unknown key 'escape' (back | space | enter | tab | backtab | up | down | left | right)"},
        {"focus-lost now\n", "s.txt:1: usage: focus-lost"},
        {"screenshot\n", "s.txt:1: usage: screenshot FILE.png"},
        {"screenshot .png\n", "s.txt:1: screenshot: '.png' does not end in .png"},
        {"quit now\n", "s.txt:1: usage: quit"},
        {"Quit\n", "s.txt:1: unknown command 'Quit'"},
    };
    for (const Case& c : cases) {
        desktop::Script script;
        std::string error;
        EXPECT_FALSE(desktop::parseScript(c.text, "s.txt", script, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

TEST(Script, AFourthWordNamesTheFingerOfATouch) {
    desktop::Script script;
    std::string error;
    ASSERT_TRUE(desktop::parseScript("down 1 2 3\ndown 4 5\nmove 6 7 9\nup 1 2 3\ntap 8 9 0\n", "s.txt",
                                     script, error))
        << error;
    std::vector<int> fingers;
    // A touch number means something only for input steps, so other kinds of step are left out.
    for (const desktop::ScriptStep& step : script.steps) {
        if (step.kind == desktop::ScriptStep::Kind::Input) fingers.push_back(step.input.touchId);
    }
    // Without a fourth word the finger is 0. The five lines give six entries because the tap is
    // already split into its beginning and its end when the script is parsed.
    EXPECT_EQ(fingers, (std::vector<int>{3, 0, 9, 3, 0, 0}));
}

TEST(Trace, RecordsAreOneJsonObjectALineWithFrameTimeAndFieldsInOrder) {
    // One field for each kind of value. 0.3f and 0.1 have to print in their short form, without
    // the digits that binary rounding adds, and NaN becomes null because JSON has no way to write
    // it.
    const engine::TraceFields fields = {
        {"name", std::string("MenuLayer")},
        {"loop", false},
        {"value", 0.3f},
        {"level", 4LL},
        {"args", std::vector<long long>{1, -250}},
        {"precise", 0.1},
        {"bad", std::numeric_limits<double>::quiet_NaN()},
    };
    // The float 1/60 is slightly too large, so 42 of them come to about 0.70000004 seconds, which
    // still has to be written as 0.7. The record ends with its own newline.
    EXPECT_EQ(desktop::formatTraceRecord(42, 42.0 * static_cast<double>(1.0f / 60.0f), "play", fields),
              "{\"frame\":42,\"t\":0.7,\"ev\":\"play\",\"name\":\"MenuLayer\",\"loop\":false,\"value\":0.3,"
              "\"level\":4,\"args\":[1,-250],\"precise\":0.1,\"bad\":null}\n");
}

TEST(Trace, StringsAreEscapedToValidJson) {
    struct Case {
        std::string in;
        std::string out;
    };
    // The string with the zero byte is given its length, 9, because it would otherwise end at that
    // byte. In broken UTF-8 each bad byte gets its own replacement: two for the overlong form and
    // three for the surrogate, while the space after the cut sequence survives.
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
        {"a\nb\tc\rd", "\"a\\nb\\tc\\rd\""},
        {std::string("nul\0bell\x07", 9), "\"nul\\u0000bell\\u0007\""},
        {"caf\xC3\xA9 \xF0\x9F\x9A\x97", "\"caf\xC3\xA9 \xF0\x9F\x9A\x97\""},  // valid UTF-8 stays
        {"bad \xC3 end", "\"bad \\ufffd end\""},                               // a cut sequence
        {"\xC0\xAF", "\"\\ufffd\\ufffd\""},                                    // an overlong '/'
        {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},                         // a lone surrogate
    };
    for (const Case& c : cases) {
        std::string out;
        // The function adds to the end of the string and writes the surrounding quotes itself, so
        // each case starts with an empty one.
        desktop::appendJsonString(out, c.in);
        EXPECT_EQ(out, c.out);
    }
}

TEST(Trace, TheFileHoldsEveryRecordAsItIsWritten) {
    e2e::TempFolder folder;
    desktop::TraceFile file;
    std::string error;
    ASSERT_TRUE(file.open(folder.file("t.jsonl"), error)) << error;
    // From here on engine::trace() writes to this file. No frame has run, so the record carries
    // frame 0 and time 0.
    file.install();
    engine::trace("event", {{"name", std::string("SONIVEXSETTINGS")}});
    // Flushed already: readable while the file is still open.
    EXPECT_EQ(e2e::readLines(folder.file("t.jsonl")),
              (std::vector<std::string>{R"({"frame":0,"t":0,"ev":"event","name":"SONIVEXSETTINGS"})"}));
    // The trace sink is shared by the whole process, so it is taken away before the test ends and
    // its file goes out of scope.
    desktop::TraceFile::uninstall();
    // The folder "missing" does not exist, and opening a trace does not create it. The error has
    // to name the path.
    EXPECT_FALSE(desktop::TraceFile().open(folder.file("missing/t.jsonl"), error));
    EXPECT_NE(error.find("missing/t.jsonl"), std::string::npos);
}

TEST(WindowMemory, TheLastSizeComesBackAndAnythingElseReadsAsNothing) {
    e2e::TempFolder folder;
    // Nothing has been written yet, and a missing file reads as no size instead of as an error.
    EXPECT_FALSE(desktop::readWindowSize(folder.path().string()).has_value());
    // The test does not make the folder "new" itself; writing the size has to create it.
    ASSERT_TRUE(desktop::writeWindowSize(folder.file("new"), {600, 800}));
    const auto size = desktop::readWindowSize(folder.file("new"));
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(*size, (engine::PixelSize{600, 800}));
    // In turn: an empty file, one number missing, another format number, one number too many, a
    // negative width, an unknown fit and a fit without its mode. The last two hold a good size,
    // yet one bad line makes the whole file count for nothing.
    for (const char* broken : {"", "wobbity-window 1\n600\n", "wobbity-window 2\n600 800\n",
                               "wobbity-window 1\n600 800 900\n", "wobbity-window 1\n-5 800\n",
                               "wobbity-window 1\n600 800\nfit wide\n", "wobbity-window 1\n600 800\nfit\n"}) {
        folder.write(desktop::kWindowFileName, broken);
        EXPECT_FALSE(desktop::readWindowSize(folder.path().string()).has_value()) << broken;
        // The fit has no empty answer: whatever cannot be read falls back to Exact.
        EXPECT_EQ(desktop::readFitMode(folder.path().string()), engine::FitMode::Exact) << broken;
    }
}

TEST(WindowMemory, TheLetterboxIsRememberedWithTheSizeAndAnOlderFileMeansExactFit) {
    e2e::TempFolder folder;
    const std::string where = folder.path().string();
    ASSERT_TRUE(desktop::writeWindowSize(where, {900, 700}, engine::FitMode::Letterbox));
    EXPECT_EQ(e2e::readFile(folder.file(desktop::kWindowFileName)),
              "wobbity-window 1\n900 700\nfit letterbox\n");
    EXPECT_EQ(desktop::readFitMode(where), engine::FitMode::Letterbox);
    EXPECT_EQ(*desktop::readWindowSize(where), (engine::PixelSize{900, 700}));
    // Without a fit the size is written for Exact, which has no line of its own. The file is
    // replaced as a whole, so the letterbox line from before must be gone.
    ASSERT_TRUE(desktop::writeWindowSize(where, {900, 700}));
    EXPECT_EQ(e2e::readFile(folder.file(desktop::kWindowFileName)), "wobbity-window 1\n900 700\n");
    EXPECT_EQ(desktop::readFitMode(where), engine::FitMode::Exact);
}

constexpr double kInterval = 1.0 / 60.0;

TEST(FrameBeat, LateWakeUpsAreMadeUpSoFramesKeepTheInterval) {
    desktop::FrameBeat beat;
    double start = 10.0;
    // With no earlier deadline to go by, the first one is simply the start plus one interval.
    double deadline = beat.deadline(start, kInterval);
    EXPECT_DOUBLE_EQ(deadline, 10.0 + kInterval);
    // Each frame starts up to 5 ms after the last deadline (a late wake-up)
    // and takes 4 ms: after 600 frames the beat is still 600 intervals on.
    for (int frame = 1; frame <= 600; ++frame) {
        // The delay runs through 0 to 5 ms, always less than an interval. Added up over 600 frames
        // it comes to 1.5 seconds, which is how far the beat would drift if each deadline were
        // counted from the late start.
        start = deadline + 0.001 * (frame % 6);
        deadline = beat.deadline(start, kInterval);
    }
    // The first deadline is one interval after 10 and the loop adds 600 more, hence 601. The
    // tolerance leaves room for the rounding of that many additions.
    EXPECT_NEAR(deadline, 10.0 + 601 * kInterval, 1e-9);
}

TEST(FrameBeat, ADisplayThatPacesOrAStallSetsTheBeat) {
    struct Case {
        const char* what;
        double secondStart;  // the first frame starts at 0
        double expected;     // the second frame's deadline
    };
    // With an interval of about 16.67 ms, the first deadline is at 16.67. A start at 16.17 is
    // early and sets the beat anew, giving 32.83. A start at 20.67 is late but within the next
    // interval, so the beat holds at 33.33. A start at 34.33 is past that deadline too, so the
    // beat begins again from there, giving 51.
    const Case cases[] = {
        // A present waited for a display a little faster than the interval.
        {"frame started early", kInterval - 0.0005, 2 * kInterval - 0.0005},
        {"frame started late, within its interval", kInterval + 0.004, 2 * kInterval},
        // More than an interval behind: no frames crammed in to catch up.
        {"frame started after its own deadline", 2 * kInterval + 0.001, 3 * kInterval + 0.001},
    };
    for (const Case& c : cases) {
        // The beat remembers its last deadline, so each case needs its own.
        desktop::FrameBeat beat;
        // Called only for what it leaves behind: a first deadline one interval after 0, against
        // which the second start is judged.
        beat.deadline(0.0, kInterval);
        EXPECT_NEAR(beat.deadline(c.secondStart, kInterval), c.expected, 1e-12) << c.what;
    }
}

}  // namespace
