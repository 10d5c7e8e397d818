// Level files we did not write: each hostile file is loaded and played in a
// child process through the same path as the fuzzer, and must be handled
// within a second of CPU time and 64 MiB of memory, with a clear log line and
// no crash, leaving the world empty after the unload.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/log.h"
#include "level_run.h"
#include "reliability_support.h"

namespace {

using reliability::ChildRun;

// Feeds a table of awkward level files to the game and checks how each one ends, what it costs and
// what it logs. For each case putInPlace() puts the file, folder or FIFO at the one path the level
// runner reads, a child process plays it, and the child sends its findings back as lines of text
// that the parent searches. Since that path is shared, cases run strictly one after another and
// each replaces what the last one left. One test bounds the length of play and includes the
// soft-lock levels; the other bounds CPU time and memory and checks the unload.
constexpr double kMostCpuSeconds = 1.0;
// Compared with the growth of the child's memory, not with its total size.
constexpr double kMostMemoryMiB = 64.0;

// Reserves the full length first, so the large inputs are built without repeated copying; zero
// times gives an empty string.
std::string repeat(const std::string& piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

std::string level(const std::string& assets) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Level>\n" + assets + "</Level>\n";
}

// Each entity stands for ten of the one before, so e10 would expand to 10^10 copies of "lol",
// about 30 GB, from a file of less than a kilobyte.
std::string billionLaughs() {
    std::string doctype = "<!DOCTYPE Level [\n<!ENTITY e0 \"lol\">\n";
    for (int i = 1; i <= 10; ++i) {
        doctype += "<!ENTITY e" + std::to_string(i) + " \"" + repeat("&e" + std::to_string(i - 1) + ";", 10) +
                   "\">\n";
    }
    return "<?xml version=\"1.0\"?>\n" + doctype +
           "]>\n<Level><Asset AssetType=\"Wall\" Type=\"&e10;\"/></Level>\n";
}

// Needs no nesting: 20,000 references to a text of 100,000 characters would expand to 2 * 10^9
// characters. The file itself is only about 200 KB, well below the size limit of 4194304 bytes, so
// that limit is not what stops it.
std::string quadraticBlowUp() {
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE Level [<!ENTITY big \"" + repeat("x", 100000) +
           "\">]>\n<Level>" + repeat("&big;", 20000) + "</Level>\n";
}

// Refers to the entity both in an attribute and in element text, the two places where its contents
// could enter the level.
std::string externalEntity() {
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE Level [<!ENTITY secret SYSTEM \"file:///etc/passwd\">]>\n"
           "<Level><Asset AssetType=\"Obstacle\" PosX1=\"&secret;\" PosY1=\"100\" "
           "Type=\"1\"/>&secret;</Level>\n";
}

// Parameter entities are expanded inside the DOCTYPE itself, so a parser can act on them before it
// reaches the first element; the level body is therefore empty.
std::string parameterEntities() {
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE Level [<!ENTITY % outer SYSTEM \"file:///etc/hostname\">"
           "<!ENTITY % inner \"<!ENTITY x 'y'>\"> %outer; %inner;]>\n<Level/>\n";
}

std::string truncatedLevel() {
    // A real level cut in the middle of an asset.
    std::ifstream in(std::string(WOBBITY_SOURCE_DIR) + "/tests/game/data/LevelData902.xml", std::ios::binary);
    // If the source level cannot be opened this is empty, and the case then fails for want of
    // "unclosed token" instead of passing unnoticed.
    const std::string whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return whole.substr(0, whole.size() / 2);
}

// The member order matters, because the table fills cases by position. fifo comes last with a
// default, so only the FIFO case has to give it.
struct HostileCase {
    std::string name;
    std::function<std::string()> bytes;    // none: a folder (or a FIFO) stands where the file should be
    std::vector<std::string> expectedLog;  // every one must appear in some line
    bool fifo = false;                     // a FIFO with no writer instead of the folder
};

// Builds the table afresh on each call. Large inputs are held as functions, so their bytes exist
// only while putInPlace() writes them. An empty expectedLog means that no log line is required,
// not that the log must be silent.
std::vector<HostileCase> hostileCases() {
    // The common end of four messages; each case puts its line, attribute and original text in
    // front.
    const std::string finite = "is not a finite number; asset skipped";
    return {
        {"a real level (for comparison)",
         [] {
             // An ordinary level held to the same limits, which shows that they leave room for
             // normal play.
             return level(
                 "<Asset AssetType=\"Wall\" PosX1=\"20\" PosY1=\"64\" Type=\"30\"/>\n"
                 "<Asset AssetType=\"Wall\" PosX1=\"300\" PosY1=\"64\" Type=\"30\" Flip_Type=\"1\"/>\n"
                 "<Asset AssetType=\"Obstacle\" PosX1=\"160\" PosY1=\"400\" Type=\"1\"/>\n"
                 "<Asset AssetType=\"EndLine\" PosX1=\"160\" PosY1=\"6000\"/>\n");
         },
         {}},
        {"entity expansion", billionLaughs, {"DOCTYPE \"Level\" is not allowed"}},
        {"quadratic blow-up", quadraticBlowUp, {"DOCTYPE \"Level\" is not allowed"}},
        {"external entity naming a system file", externalEntity, {"DOCTYPE \"Level\" is not allowed"}},
        {"parameter entities", parameterEntities, {"DOCTYPE \"Level\" is not allowed"}},
        {"100,000 nested elements",
         [] { return repeat("<Group>", 100000) + repeat("</Group>", 100000); },
         {"elements nested deeper than 1000"}},
        {"a 10 MiB attribute",
         [] { return level("<Asset AssetType=\"Wall\" PosX1=\"" + std::string(10u << 20, '7') + "\"/>\n"); },
         {"larger than 4194304 bytes"}},
        {"invalid UTF-8",
         [] {
             // The bytes ff and fe occur nowhere in UTF-8, and c3 opens a two-byte character that
             // 28 cannot complete.
             return level("<Asset AssetType=\"Wall\" PosX1=\"\xff\xfe\" PosY1=\"\xc3\x28\" Type=\"3\"/>\n");
         },
         {"not well-formed (invalid token)"}},
        {"NaN, infinity and 1e40 as positions",
         [] {
             // 1e40 is finite as a double but beyond the largest float, about 3.4e38, so it has to
             // be refused along with the written infinities. The last asset has two bad positions,
             // and only the message about PosX1 is required.
             return level(
                 "<Asset AssetType=\"Wall\" PosX1=\"nan\" PosY1=\"64\" Type=\"3\"/>\n"
                 "<Asset AssetType=\"Obstacle\" PosX1=\"160\" PosY1=\"inf\" Type=\"1\"/>\n"
                 "<Asset AssetType=\"EndLine\" PosX1=\"1e40\" PosY1=\"100\"/>\n"
                 "<Asset AssetType=\"Obstacle\" PosX1=\"-infinity\" PosY1=\"-1e40\" Type=\"2\"/>\n");
         },
         {"line 3: PosX1 \"nan\" " + finite, "line 4: PosY1 \"inf\" " + finite,
          "line 5: PosX1 \"1e40\" " + finite, "line 6: PosX1 \"-infinity\" " + finite}},
        {"a wall of 10^9 pieces",
         [] { return level("<Asset AssetType=\"Wall\" PosX1=\"20\" PosY1=\"64\" Type=\"1000000000\"/>\n"); },
         {"line 3: a wall of 1000000000 pieces is over the limit"}},
        {"walls past the level's piece limit",
         [] {
             return level(repeat("<Asset AssetType=\"Wall\" PosX1=\"20\" PosY1=\"64\" Type=\"1000\"/>\n", 3));
         },
         {"line 5: a wall of 1000 pieces is over the limit (1000 a wall, 2000 a level)"}},
        {"walls of 0, -5, 2^32 + 1 and 10^20 pieces",
         [] {
             // 2^32 + 1 would turn into 1 in 32 bits, and 10^20 does not fit in 64 bits either,
             // yet the log must show both numbers in full.
             return level(
                 "<Asset AssetType=\"Wall\" PosX1=\"20\" PosY1=\"64\" Type=\"0\"/>\n"
                 "<Asset AssetType=\"Wall\" PosX1=\"300\" PosY1=\"64\" Type=\"-5\" Flip_Type=\"1\"/>\n"
                 "<Asset AssetType=\"Wall\" PosX1=\"20\" PosY1=\"64\" Type=\"4294967297\"/>\n"
                 "<Asset AssetType=\"Wall\" PosX1=\"20\" PosY1=\"64\" Type=\"100000000000000000000\"/>\n");
         },
         {"line 3: a wall needs at least one piece, this one has 0; wall skipped",
          "line 4: a wall needs at least one piece, this one has -5; wall skipped",
          "line 5: a wall of 4294967297 pieces is over the limit",
          "line 6: a wall of 100000000000000000000 pieces is over the limit"}},
        {"more assets than a level may have",
         [] {
             return level(
                 repeat("<Asset AssetType=\"Obstacle\" PosX1=\"160\" PosY1=\"300\" Type=\"1\"/>\n", 1001));
         },
         {"line 1003: more than 1000 assets; the rest are skipped"}},
        {"type numbers outside the table",
         [] {
             // Tries the numbers just outside both ends of the table, a gap within it, and the
             // smallest 32-bit integer.
             return level(
                 "<Asset AssetType=\"Obstacle\" PosX1=\"160\" PosY1=\"100\" Type=\"0\"/>\n"
                 "<Asset AssetType=\"Obstacle\" PosX1=\"160\" PosY1=\"100\" Type=\"40\"/>\n"
                 "<Asset AssetType=\"Obstacle\" PosX1=\"160\" PosY1=\"100\" Type=\"55\"/>\n"
                 "<Asset AssetType=\"Obstacle\" PosX1=\"160\" PosY1=\"100\" Type=\"-2147483648\"/>\n");
         },
         {"obstacle type 0 is not one the game knows", "obstacle type 40 is not one the game knows",
          "obstacle type 55 is not one the game knows",
          "obstacle type -2147483648 is not one the game knows"}},
        {"a truncated file", truncatedLevel, {"LevelData99.xml: line", "unclosed token"}},
        {"an empty file", [] { return std::string(); }, {"LevelData99.xml: line 1: no element found"}},
        {"a folder where the file should be", nullptr, {"missing asset: LevelData99.xml"}},
        {"a FIFO where the file should be", nullptr, {"missing asset: LevelData99.xml"}, true},
    };
}

// Levels that once never ended: the car held on the track without climbing, or
// riding one subway entrance for ever.
std::vector<HostileCase> softLockCases() {
    const std::string walls =
        "<Asset AssetType=\"Wall\" PosX1=\"20\" PosY1=\"64\" Type=\"12\"/>\n"
        "<Asset AssetType=\"Wall\" PosX1=\"300\" PosY1=\"64\" Type=\"12\" Flip_Type=\"1\"/>\n";
    return {
        {"a car wedged under a wall's cap",
         [walls] {
             // The third wall is a single piece placed above the lower end of the track, in the
             // car's way; no message is asked for, only that play ends.
             return level(
                 walls +
                 "<Asset AssetType=\"Wall\" PosX1=\"53\" PosY1=\"600\" Type=\"1\" Flip_Type=\"2\"/>\n");
         },
         {}},
        {"a subway entrance without an exit",
         [walls] {
             // The entrance is the last asset, so nothing follows that could serve as its exit.
             return level(walls + "<Asset AssetType=\"Obstacle\" PosX1=\"53\" PosY1=\"500\" Type=\"17\"/>\n");
         },
         {"line 5: a subway entrance (17) without its exit (18)"}},
        {"a subway exit left far below its entrance",
         [walls] {
             // The exit lies 400 below the entrance, on the other side of the track.
             return level(walls +
                          "<Asset AssetType=\"Obstacle\" PosX1=\"53\" PosY1=\"900\" Type=\"17\"/>\n"
                          "<Asset AssetType=\"Obstacle\" PosX1=\"267\" PosY1=\"500\" Type=\"18\"/>\n");
         },
         {}},
        {"a subway exit just below its entrance",
         [walls] {
             // Here the exit is only 200 below the entrance and on the same side, so the car comes
             // out under the entrance it has just used.
             return level(walls +
                          "<Asset AssetType=\"Obstacle\" PosX1=\"53\" PosY1=\"900\" Type=\"17\"/>\n"
                          "<Asset AssetType=\"Obstacle\" PosX1=\"53\" PosY1=\"700\" Type=\"18\"/>\n");
         },
         {}},
    };
}

// Clears the path first, since the last case may have left a folder or a FIFO where a plain file
// cannot be written. The FIFO is tested before the missing bytes because that case has no bytes
// either and would otherwise become a folder.
void putInPlace(const HostileCase& hostile) {
    const std::string path = levelrun::levelPath();
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
    if (hostile.fifo) {
        // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a
        // loader that simply opened the path would hang.
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        return;
    }
    if (!hostile.bytes) {
        std::filesystem::create_directory(path);
        return;
    }
    // The unnamed stream is closed at the end of the statement, so the file is complete before the
    // child starts.
    std::ofstream(path, std::ios::binary) << hostile.bytes();
}

// Lines are collected during play and reported afterwards. A child that dies on the way therefore
// reports none of them, which is why callers look at its exit first.
ChildRun playInChild() {
    return reliability::runInChild([](const reliability::Reporter& report) {
        std::vector<std::string> lines;
        engine::setLogSink([&](engine::LogLevel, const std::string& line) { lines.push_back(line); });
        const levelrun::Outcome outcome = levelrun::playLevelFile();
        // Cleared before the lines are walked, so that a line logged meanwhile cannot grow the
        // vector under the loop.
        engine::setLogSink({});
        for (const std::string& line : lines) report("log " + line);
        report("bodies " + std::to_string(outcome.bodiesAfterUnload));
    });
}

// Every level ends: the car is lost or finishes. Each is played on with the
// fuzzer's taps until it ends, for at most a minute of play; none of these
// levels is taller than about ten seconds of climb, and a car that stops
// climbing is lost after five.
TEST(HostileLevelFiles, EachEndsWithinAMinuteOfPlay) {
    // 3600 frames, a minute at 60 frames a second.
    constexpr int kMostFrames = 60 * 60;
    std::vector<HostileCase> cases = hostileCases();
    // Moving is allowed because the returned vector is a temporary that lives until the loop ends
    // and is not used again.
    for (HostileCase& softLock : softLockCases()) cases.push_back(std::move(softLock));
    for (const HostileCase& hostile : cases) {
        SCOPED_TRACE(hostile.name);
        putInPlace(hostile);
        const ChildRun run = reliability::runInChild([](const reliability::Reporter& report) {
            std::vector<std::string> lines;
            engine::setLogSink([&](engine::LogLevel, const std::string& line) { lines.push_back(line); });
            const levelrun::Outcome outcome = levelrun::playLevelFileToEnd(kMostFrames);
            engine::setLogSink({});
            for (const std::string& line : lines) report("log " + line);
            // A negative count means that the frames ran out first. The comparison is printed as 1
            // or 0, giving the "ended 1" that the parent looks for.
            report("ended " + std::to_string(outcome.framesToEnd >= 0));
            report("frames " + std::to_string(outcome.framesToEnd));
        });
        ASSERT_TRUE(run.exitedCleanly) << "status " << run.status;
        // Holds for files the game refuses as well: a level that could not be loaded still has to
        // come to an end.
        EXPECT_TRUE(run.has("ended 1")) << "still playing after " << kMostFrames << " frames";
        for (const std::string& expected : hostile.expectedLog) {
            EXPECT_TRUE(run.has(expected)) << "no log line with: " << expected;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(levelrun::levelFolder(), ignored);
}

TEST(HostileLevelFiles, EachIsHandledWithinASecondAnd64MiBWithAClearLogLine) {
    for (const HostileCase& hostile : hostileCases()) {
        SCOPED_TRACE(hostile.name);
        putInPlace(hostile);
        const ChildRun run = playInChild();
        // Fatal and first, because the figures and log of a child that crashed say nothing about
        // the limits.
        ASSERT_TRUE(run.exitedCleanly) << "status " << run.status;
        // CPU time rather than elapsed time, so a busy machine does not make the test fail.
        EXPECT_LT(run.cpuSeconds, kMostCpuSeconds);
        EXPECT_LT(run.memoryGrowthMiB, kMostMemoryMiB);
        // The number follows the word directly, so a count such as 10 cannot match by accident.
        EXPECT_TRUE(run.has("bodies 0"));
        for (const std::string& expected : hostile.expectedLog) {
            EXPECT_TRUE(run.has(expected)) << "no log line with: " << expected;
        }
        // Nothing of the system file named by an entity reached the game.
        EXPECT_FALSE(run.has("root:"));
        // Prints the measured cost of each case even when it passes, which shows how close it came
        // to the limits.
        std::printf("hostile level: %-40s %.3f s CPU, +%.1f MiB\n", hostile.name.c_str(), run.cpuSeconds,
                    run.memoryGrowthMiB);
    }
    // The error_code overload ignores a failed removal, so clean-up cannot turn a passed test into
    // a failure.
    std::error_code ignored;
    std::filesystem::remove_all(levelrun::levelFolder(), ignored);
}

}  // namespace
