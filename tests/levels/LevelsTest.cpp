// The fifteen shipped levels and the level checker.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "GameConstants.h"
#include "GameLayer.h"
#include "LevelEnd.h"
#include "Obstacle.h"
#include "check_report.h"
#include "engine/files.h"
#include "engine/log.h"
#include "human_sim.h"
#include "level_rules.h"
#include "solution_script.h"

// Tests the levels from three sides: the game loading them in this process through LevelRun, the
// rules read straight from the XML by readLevelFile, and the built program replaying a committed
// solution in a child process. The later tests turn to the checker and the simulated player, using
// small levels numbered from 701 whose outcome is known beforehand. The file search paths belong
// to one shared FileUtils object, so a test calls setup() before it resolves a level by number.
// Everything written goes to a scratch folder of the test's own, removed in TearDown, which also
// clears the log sink.
extern char** environ;

namespace fs = std::filesystem;
using namespace levelcheck;

namespace {

// Compared with an asset's Type only when its AssetType is "Obstacle", because a wall uses the
// same attribute for its number of pieces.
constexpr int kCheckpoint = 27;

// A file that cannot be opened gives an empty string, not an error. For a trace that never got
// written, the search for the completion record then fails, which is how the replay test notices
// it.
std::string readText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Does not set the search paths by itself: each test chooses through setup() whether the test data
// is visible. The scratch folder is new for each test, so settings saved by one run cannot change
// the next.
class LevelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place with the name it made, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/wobbity-levels-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_scratch = pattern;
        fs::create_directories(m_scratch / "settings");
        engine::setMinimumLogLevel(engine::LogLevel::Debug);
    }
    void TearDown() override {
        // A test's sink may hold references to locals that are gone once its body returns, so it
        // is dropped before anything else can log.
        engine::setLogSink({});
        std::error_code ignored;
        // The error_code overload keeps a failed deletion from throwing out of TearDown.
        fs::remove_all(m_scratch, ignored);
    }
    // The shipped levels, or the test's own ones first when `withTestData`.
    RunSetup setup(bool withTestData) const {
        RunSetup s;
        if (withTestData) s.searchPaths.push_back(WOBBITY_LEVEL_TEST_DATA_DIR);
        s.searchPaths.push_back(WOBBITY_RESOURCES_DIR);
        s.settingsDir = (m_scratch / "settings").string();
        // These paths stay in force after the return, and levelFile() depends on them; the
        // returned RunSetup carries the same list for runs that are handed it.
        engine::FileUtils::getInstance()->setSearchPaths(s.searchPaths);
        return s;
    }
    fs::path m_scratch;
};

// Adds the level number as a parameter to the same fixture, so each test below runs once for each
// level, with a scratch folder of its own.
class ShippedLevelTest : public LevelTest, public ::testing::WithParamInterface<int> {};

// Looks the name up in the search paths of the latest setup() call, so level 7 becomes the full
// path of LevelData7.xml.
std::string levelFile(int level) {
    return engine::FileUtils::getInstance()->fullPathForFilename("LevelData" + std::to_string(level) +
                                                                 ".xml");
}

TEST_P(ShippedLevelTest, LoadsWithoutARefusedAssetAndHasItsFinishLine) {
    const int level = GetParam();
    const RunSetup s = setup(false);
    // Declared before the LevelRun, so it is destroyed after it and lines logged while the run is
    // torn down still have somewhere to go.
    std::vector<std::string> complaints;
    engine::setLogSink([&](engine::LogLevel logLevel, const std::string& line) {
        // Relies on LogLevel being ordered by severity: Warning and whatever ranks above it count
        // as complaints.
        if (logLevel >= engine::LogLevel::Warning) complaints.push_back(line);
    });
    LevelRun run(s, level);
    // The message is evaluated only when the expectation fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(complaints.empty()) << complaints.front();
    EXPECT_EQ(run.layer()->getLevelNumber(), level);
    // Fatal, so a level without a finish line stops here and the comparison of heights below is
    // not attempted.
    ASSERT_NE(run.layer()->getLevelEndPointer()->getFinishingLineSprite(), nullptr);
    EXPECT_GT(run.layer()->getEndSpritePosition().y, GameConstants::kDefaultStart.y);
}

// Reads the XML without running the game. Each problem becomes a failure of its own, so one run
// shows the whole list for a level.
TEST_P(ShippedLevelTest, KeepsTheLevelRules) {
    const int level = GetParam();
    setup(false);
    const LevelFile file = readLevelFile(levelFile(level));
    for (const std::string& problem : file.problems)
        ADD_FAILURE() << "LevelData" << level << ".xml " << problem;
    bool hasCheckpoint = false;
    for (const LevelAsset& asset : file.assets)
        hasCheckpoint |= asset.assetType == "Obstacle" && asset.type == kCheckpoint;
    // Early levels may lack a checkpoint but are not forbidden one; from kFirstLevelWithCheckpoint
    // on, at least one is required.
    EXPECT_TRUE(hasCheckpoint || level < kFirstLevelWithCheckpoint);
}

// The committed solution, played by the real program from the level's start, reaches the finish.
TEST_P(ShippedLevelTest, ItsSolutionReplaysToTheFinishInTheWobbityProgram) {
    const int level = GetParam();
    const std::string name = "LevelData" + std::to_string(level);
    const fs::path script = fs::path(WOBBITY_LEVELS_DIR) / (name + ".solution");
    ASSERT_TRUE(fs::exists(script)) << script;
    const fs::path trace = m_scratch / "run.jsonl";
    const std::string levelText = std::to_string(level);
    const std::string settings = (m_scratch / "settings").string();
    // The strings must stay alive and unmoved until the spawn, because argv holds pointers into
    // their buffers. That is why the list is complete before argv is filled.
    std::vector<std::string> args = {WOBBITY_EXE, "--headless", "--level",       levelText, "--settings-dir",
                                     settings,    "--script",   script.string(), "--trace", trace.string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    // The argument array has to end with a null pointer, as for exec.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Applies to the child alone. Its output is discarded because the verdict comes from the exit
    // status and the trace file.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // Returns an error number directly instead of setting errno, and pid is meaningful only when
    // that number is 0. The path is used as given, without a search of PATH.
    const int spawned = posix_spawn(&pid, WOBBITY_EXE, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED comes first; a child
    // killed by a signal fails here too.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    const std::string records = readText(trace);
    // The last level ends the whole game and is traced under a state of its own, so looking for
    // "complete" there would miss it.
    const std::string state = level == GameConstants::kLastLevel ? "game-complete" : "complete";
    // The closing comma ends the number: without it, the text for level 1 would also match a
    // record of level 10 or 15.
    const std::string complete = "\"ev\":\"flow\",\"state\":\"" + state + "\",\"level\":" + levelText + ",";
    EXPECT_NE(records.find(complete), std::string::npos) << "no " << state << " record for level " << level;
    // A run that loses the car and finishes on a later try is not accepted as a solution.
    EXPECT_EQ(records.find("\"state\":\"failed\""), std::string::npos);
}

// Range leaves out its upper end, so the + 1 is what brings in the last level.
INSTANTIATE_TEST_SUITE_P(Levels1To15, ShippedLevelTest, ::testing::Range(1, GameConstants::kLastLevel + 1));

TEST_F(LevelTest, EveryObstacleTypeIsInSomeShippedLevel) {
    setup(false);
    std::set<int> used;
    for (int level = 1; level <= GameConstants::kLastLevel; ++level) {
        for (const LevelAsset& asset : readLevelFile(levelFile(level)).assets)
            if (asset.assetType == "Obstacle") used.insert(asset.type);
    }
    // Numbers that isKnownType rejects are gaps in the catalogue and are passed over; a known type
    // that no level uses fails by number.
    for (int type = 1; type <= 54; ++type) {
        EXPECT_TRUE(!Obstacle::isKnownType(type) || used.count(type)) << "type " << type << " is in no level";
    }
    // The set holds each type once, however often it is placed. Fixing the total also catches a
    // number used in a level that the loop above would skip as unknown.
    EXPECT_EQ(used.size(), 51u);
}

// Small searches: a short window and horizon keep the forks few under the sanitizers.
CheckSetup smallCheck(const RunSetup& run, const fs::path& scratch) {
    CheckSetup check;
    check.run = run;
    check.scratchDir = scratch.string();
    check.jobs = 4;
    check.forgiveness = 8;
    check.search.tapWindow = 60;
    check.search.horizon = 90;
    // 2400 frames, which is 40 seconds at 60 frames a second.
    check.search.maxFrames = 40 * 60;
    return check;
}

// Takes the solution through its whole life: found by the search, written as a script, read back,
// and played again from what was read.
TEST_F(LevelTest, TheCheckerFindsTheWayThroughASmallLevelAndItsScriptReplays) {
    const CheckSetup check = smallCheck(setup(true), m_scratch);
    const LevelReport report = checkLevel(check, 701);
    ASSERT_TRUE(report.solution.has_value());
    EXPECT_FALSE(report.solution->taps.empty());
    ASSERT_EQ(report.windows.size(), report.solution->taps.size());
    // A window one frame wide would mean the tap works at a single instant only.
    for (const TapWindow& w : report.windows) EXPECT_GT(w.width(), 1);

    std::string error;
    const auto plan = readSolutionScript(writeSolutionScript(701, *report.solution), error);
    ASSERT_TRUE(plan.has_value()) << error;
    EXPECT_EQ(plan->taps, report.solution->taps);
    // Plays the taps that came back from the text, not those in the report, so a loss in writing
    // or reading would show.
    const JobResult replayed = playPlan(check.run, 701, plan->taps, plan->frames);
    EXPECT_EQ(replayed.standing, static_cast<int>(Standing::Finished));
    // Finishing on the very same frame shows that the replay follows the search exactly and does
    // not merely finish somehow.
    EXPECT_EQ(replayed.frame, report.solution->finishFrame);
    // Without the taps the first bin ends the run.
    EXPECT_EQ(playPlan(check.run, 701, {}, plan->frames).standing, static_cast<int>(Standing::Lost));
}

// The counterpart of the test above: when no taps lead through, the report has no solution and
// must not count as passed.
TEST_F(LevelTest, TheCheckerFindsNoWayAcrossAWallOfHazards) {
    const CheckSetup check = smallCheck(setup(true), m_scratch);
    const LevelReport report = checkLevel(check, 702);
    EXPECT_FALSE(report.solution.has_value());
    EXPECT_FALSE(report.passed());
}

// Both once kept the car riding the same entrance, and the checker could only say that no taps finished.
TEST_F(LevelTest, TheCheckerNamesASubwayWithoutAUsableExitAndTheLevelStillEnds) {
    const CheckSetup check = smallCheck(setup(true), m_scratch);
    // Level 704 expects two complaints about one mistake, one from the rules and one quoted from
    // the game's log. Level 705 expects only the rule, with no line from the game.
    const struct {
        int level;
        std::vector<std::string> reasons;
    } cases[] = {
        {704,
         {"line 6: a subway entrance (17) must be followed by its exit (18)",
          "the game says: LevelData704.xml: line 6: a subway entrance (17) without its exit (18)"}},
        {705, {"line 8: a subway exit (18) 300 or more below its entrance is gone before the car comes out"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        const LevelReport report = checkLevel(check, c.level);
        // A broken subway link is a problem in the report but does not block the car for good, so
        // the search still gets to the finish.
        EXPECT_TRUE(report.solution.has_value());
        for (const std::string& reason : c.reasons) {
            bool found = false;
            for (const std::string& problem : report.problems)
                found |= problem.find(reason) != std::string::npos;
            EXPECT_TRUE(found) << "missing: " << reason;
        }
        for (const std::string& problem : report.problems)
            EXPECT_EQ(problem.find("no tap sequence"), std::string::npos) << problem;
    }
}

// Matches part of a problem's text, so callers need not know the line number or values around it;
// an empty list gives false.
bool mentions(const std::vector<std::string>& problems, const std::string& text) {
    for (const std::string& problem : problems)
        if (problem.find(text) != std::string::npos) return true;
    return false;
}

// The small level keeps the player's rules: every window wide enough and open a reaction after its
// threat shows. Two bins almost level with each other leave a window no player can aim at.
TEST_F(LevelTest, TheCheckerHoldsEveryTapToAPlayersReaction) {
    const CheckSetup check = smallCheck(setup(true), m_scratch);
    const LevelReport easy = checkLevel(check, 701);
    ASSERT_TRUE(easy.solution.has_value());
    EXPECT_FALSE(mentions(easy.problems, "tap ")) << formatTaps(easy);
    for (const TapWindow& w : easy.windows) {
        // Fatal, so the times below are compared only for a tap that has a threat to measure from.
        ASSERT_TRUE(w.hasThreat);
        EXPECT_GT(w.threatAt, w.threatShownAt);
        EXPECT_GE(w.threatAt - w.threatShownAt, 30) << "a threat shows well before it is met";
        EXPECT_FALSE(w.promptBlind);
    }
    const LevelReport tight = checkLevel(check, 706);
    // The search can finish this level, yet the report still fails: a solution alone is not enough
    // when a window is too narrow for a player.
    ASSERT_TRUE(tight.solution.has_value());
    EXPECT_TRUE(mentions(tight.problems, "narrower than 15")) << formatTaps(tight);
    EXPECT_FALSE(tight.passed());
    EXPECT_NE(formatTaps(tight).find("avoids what shows in frame"), std::string::npos);
}

// Levels checked side by side, each in a process of the checker started afresh, report what they
// report one by one: every field back, in the order asked, whether a level finishes or not. A level
// whose process dies is reported as broken, and the others as ever.
TEST_F(LevelTest, LevelsCheckedSideBySideReportAsTheyDoOneByOne) {
    CheckSetup check = smallCheck(setup(true), m_scratch);
    // Deliberately not in rising order, so reports sorted by level or by time of completion would
    // be noticed. The level without a solution sits in the middle, and later checks address it as
    // index 1.
    const std::vector<int> levels = {706, 702, 701};
    std::vector<LevelReport> alone;
    // The baseline, made in this process before levelProgram is set.
    for (const int level : levels) alone.push_back(checkLevel(check, level));
    check.levelProgram = WOBBITY_LEVEL_CHECK_EXE;
    const std::vector<LevelReport> together = checkLevels(check, levels);
    ASSERT_EQ(together.size(), levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
        SCOPED_TRACE(levels[i]);
        EXPECT_EQ(together[i].level, levels[i]);
        EXPECT_EQ(together[i].problems, alone[i].problems);
        EXPECT_EQ(together[i].backtracks, alone[i].backtracks);
        EXPECT_EQ(formatTaps(together[i]), formatTaps(alone[i]));
    }
    EXPECT_EQ(formatReport(together, false), formatReport(alone, false));
    EXPECT_FALSE(together[1].solution.has_value());

    // The checker behind a script that kills level 702's process as it starts (the request begins
    // with the level's number) and hands every other level on, places and all.
    const fs::path dying = m_scratch / "dying-checker";
    // The script saves its input to a file, since reading the number would use it up. It compares
    // the first four bytes, taken as an unsigned integer, with 702, then reopens the file as input
    // from the start; deleting it after that is harmless because it is still open. The final exec
    // passes the arguments on and replaces the shell. The unnamed stream closes at the end of this
    // statement, so the script is complete before it is run.
    std::ofstream(dying) << "#!/bin/sh\n"
                            "request=$(mktemp \""
                         << m_scratch.string()
                         << "/request-XXXXXX\")\n"
                            "cat > \"$request\"\n"
                            "[ \"$(od -An -tu4 -N4 \"$request\" | tr -d ' ')\" = 702 ] && kill -KILL $$\n"
                            "exec < \"$request\"\n"
                            "rm \"$request\"\n"
                            "exec '" WOBBITY_LEVEL_CHECK_EXE "' \"$@\"\n";
    // A newly written file has no execute permission, and without it the script could not be
    // started.
    fs::permissions(dying, fs::perms::owner_all);
    check.levelProgram = dying.string();
    const std::vector<LevelReport> oneDied = checkLevels(check, levels);
    ASSERT_EQ(oneDied.size(), levels.size());
    EXPECT_EQ(oneDied[1].level, 702);
    // Compares the whole list, so the dead process must leave this one problem and nothing else.
    EXPECT_EQ(oneDied[1].problems,
              std::vector<std::string>{"the check of this level ended without a report (its process died)"});
    EXPECT_FALSE(oneDied[1].passed());
    for (const std::size_t i : {std::size_t{0}, std::size_t{2}}) {
        SCOPED_TRACE(levels[i]);
        EXPECT_EQ(oneDied[i].problems, alone[i].problems);
        EXPECT_EQ(formatTaps(oneDied[i]), formatTaps(alone[i]));
    }

    // What a level's process hands back, cut short anywhere, is no report.
    const std::string bytes = encodeReport(alone[0]);
    ASSERT_TRUE(decodeReport(bytes).has_value());
    // Covers nothing at all, a cut near the start, one in the middle and one a single byte short.
    // The extra byte tried afterwards shows that the length must fit exactly in the other
    // direction too.
    for (const std::size_t cut : {std::size_t{0}, std::size_t{5}, bytes.size() / 2, bytes.size() - 1})
        EXPECT_FALSE(decodeReport(bytes.substr(0, cut)).has_value()) << cut;
    EXPECT_FALSE(decodeReport(bytes + "x").has_value());
}

TEST_F(LevelTest, TheSimulatedPlayerFinishesAnEasyLevelAndMissesAFewFrameWindowTheSameWayEveryTime) {
    const RunSetup s = setup(true);
    HumanOptions options;
    options.runs = 6;
    options.jobs = 4;
    options.maxFrames = 40 * 60;
    const std::vector<HumanPlayer> players = {{15, 5.0}};
    const std::vector<HumanResult> easy = simulateHumans(s, m_scratch.string(), 701, players, options);
    // One result comes back for the one player given, and this must hold before easy[0] is read.
    ASSERT_EQ(easy.size(), 1u);
    EXPECT_EQ(easy[0].runs, 6);
    EXPECT_EQ(easy[0].finished, 6);

    const std::vector<HumanResult> tight = simulateHumans(s, m_scratch.string(), 706, players, options);
    // At least one of the six runs has to miss; the exact number is left open.
    EXPECT_LT(tight[0].finished, 6);
    // The same call again must give the same count although four jobs share the runs, so the
    // outcome may not depend on which finishes first.
    EXPECT_EQ(simulateHumans(s, m_scratch.string(), 706, players, options)[0].finished, tight[0].finished);
}

// The checker refuses the walls the game refuses, in the game's own words.
TEST_F(LevelTest, TheRulesRefuseWallCountsAsTheGameDoes) {
    // Read by its full path, so this test needs no setup() call.
    const fs::path path = m_scratch / "wall_counts.xml";
    std::ofstream(path) << "<Level>\n"
                           "<Asset AssetType=\"Wall\" PosX1=\"20\" PosY1=\"64\" Type=\"0\"/>\n"
                           "<Asset AssetType=\"Wall\" PosX1=\"20\" PosY1=\"64\" Type=\"-5\"/>\n"
                           "<Asset AssetType=\"Wall\" PosX1=\"20\" PosY1=\"64\" Type=\"4294967297\"/>\n"
                           "<Asset AssetType=\"Wall\" PosX1=\"20\" PosY1=\"64\" Type=\"1000\"/>\n"
                           "<Asset AssetType=\"Wall\" PosX1=\"300\" PosY1=\"64\" Type=\"1000\"/>\n"
                           "<Asset AssetType=\"Wall\" PosX1=\"20\" PosY1=\"64\" Type=\"1\"/>\n"
                           "<Asset AssetType=\"EndLine\" PosX1=\"160\" PosY1=\"500\"/>\n"
                           "</Level>\n";
    const LevelFile file = readLevelFile(path.string());
    const std::vector<std::string> expected = {
        "line 2: a wall needs at least one piece, this one has 0; wall skipped",
        "line 3: a wall needs at least one piece, this one has -5; wall skipped",
        "line 4: a wall of 4294967297 pieces is over the limit (1000 a wall, 2000 a level); wall skipped",
        "line 7: a wall of 1 piece is over the limit (1000 a wall, 2000 a level); wall skipped",
    };
    EXPECT_EQ(file.problems, expected);
}

TEST_F(LevelTest, TheRulesNameEveryBrokenLinkAndAsset) {
    setup(true);
    const LevelFile file = readLevelFile(levelFile(703));
    // Fragments to be found in the problems, in no required order.
    const std::vector<std::string> expected = {
        "line 5: a wall needs at least one piece",
        "line 6: a subway exit (18) must come right after its entrance",
        "line 8: a monster eye (49) must come right after a dormant obstacle",
        "line 10: a colour matrix (21) must come right after the five dormant obstacles",
        "line 11: obstacle type 40 is not in the catalogue",
        "line 12: PosX1 \"53x\" is not a number",
        "line 9: dormant obstacle 24 is woken by no eye or matrix",
        "exactly one finish line",
    };
    for (const std::string& text : expected) {
        bool found = false;
        for (const std::string& problem : file.problems) found |= problem.find(text) != std::string::npos;
        EXPECT_TRUE(found) << "missing: " << text;
    }
    // Together with the searches above, this rules out further complaints about the assets that
    // are in order.
    EXPECT_EQ(file.problems.size(), expected.size());
}

}  // namespace
