// The command line shared by wobbity, level_check and level_map: the parser
// itself, and the three programs answering help, version, "=" values and bad
// usage the same way.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command_line.h"
#include "e2e_support.h"

namespace {

using cli::Outcome;

// A small program's options: a flag, a value, and numbers as arguments.
struct Parser {
    bool flag = false;
    std::string value;
    // Arguments are kept as the text that was given, in order. Nothing here checks that they are
    // numbers.
    std::vector<std::string> numbers;

    // The handlers below write straight into this object, so the tests take the outcome and error
    // from the result and the values from the fields. The numbers only ever grow, so each parse
    // wants a fresh Parser.
    cli::Parsed parse(const std::vector<std::string>& args, bool takesArguments = true) {
        // A handler answers true to accept and false to refuse. The flag's handler sets the flag
        // and gives that answer in one expression.
        const std::vector<cli::Option> options = {
            {"--flag", false, [this](const std::string&, std::string&) { return flag = true; }},
            {"--value", true,
             [this](const std::string& v, std::string& e) {
                 // A refusal supplies the whole message itself and leaves the value as it was.
                 if (v == "bad") {
                     e = "--value: 'bad' is bad";
                     return false;
                 }
                 value = v;
                 return true;
             }},
        };
        const cli::Take number = [this](const std::string& v, std::string&) {
            numbers.push_back(v);
            return true;
        };
        // An empty Take means the program has no plain arguments, so "7" becomes an error instead
        // of being collected.
        return cli::parse(args, options, takesArguments ? number : cli::Take{});
    }
};

TEST(CommandLine, ValuesFollowOrComeAfterAnEqualsSignAndArgumentsKeepTheirOrder) {
    // The first list names its type so that the outer braces have one to deduce; the second can
    // then be bare. Only the first equals sign splits an option, so "--value=a=b" must give "a=b",
    // the same as the two-word form.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"3", "--value", "a=b", "--flag", "4"},
          {"3", "--value=a=b", "--flag", "4"}}) {
        Parser p;
        EXPECT_EQ(p.parse(args).outcome, Outcome::Run);
        EXPECT_TRUE(p.flag);
        EXPECT_EQ(p.value, "a=b");
        EXPECT_EQ(p.numbers, (std::vector<std::string>{"3", "4"}));
    }
    // An equals sign with nothing after it gives an empty value and is accepted, while a bare
    // "--value" at the end is refused in the next test.
    Parser empty;
    EXPECT_EQ(empty.parse({"--value="}).outcome, Outcome::Run);
}

TEST(CommandLine, HelpAndVersionStopTheReadingAndProblemsAreOneLineNamingThem) {
    // Whatever follows help or version must not matter: neither the unknown "--bogus" nor a
    // "--value" with nothing after it may turn the outcome into an error.
    EXPECT_EQ(Parser().parse({"--help", "--bogus"}).outcome, Outcome::Help);
    EXPECT_EQ(Parser().parse({"--flag", "-h"}).outcome, Outcome::Help);
    EXPECT_EQ(Parser().parse({"--version", "--value"}).outcome, Outcome::Version);
    // The first problem wins, even over a later --help.
    EXPECT_EQ(Parser().parse({"--bogus", "--help"}).outcome, Outcome::Error);

    struct Case {
        std::vector<std::string> args;
        bool takesArguments;
        // Text that has to appear somewhere in the error; the rest of the wording is left free.
        std::string named;
    };
    const std::vector<Case> cases = {
        {{"--bogus"}, true, "--bogus"},
        {{"-x"}, true, "-x"},
        {{"--flag=yes"}, true, "takes no value"},
        {{"--value"}, true, "needs a value"},
        {{"--value", "bad"}, true, "'bad' is bad"},
        {{"7"}, false, "'7'"},
        {{"-"}, false, "'-'"},
    };
    for (const Case& c : cases) {
        const cli::Parsed parsed = Parser().parse(c.args, c.takesArguments);
        EXPECT_EQ(parsed.outcome, Outcome::Error) << ::testing::PrintToString(c.args);
        EXPECT_NE(parsed.error.find(c.named), std::string::npos) << parsed.error;
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << parsed.error;
    }
}

TEST(CommandLine, IntegersAreWholeNumbersInTheirRange) {
    // Shared by all the calls below. The refusals are judged by the answer and the error, not by
    // what is left in here.
    std::int64_t value = 0;
    std::string error;
    // Both bounds belong to the range, so 64 passes with a maximum of 64.
    EXPECT_TRUE(cli::takeInteger("64", 1, 64, "--columns", value, error));
    EXPECT_EQ(value, 64);
    // 0 and 65 lie just outside the range. " 3" and "3x" hold a number but are not one as a whole,
    // and the last has twenty digits, more than 64 bits can hold.
    for (const char* bad : {"0", "65", "1.5", "", " 3", "3x", "99999999999999999999"}) {
        EXPECT_FALSE(cli::takeInteger(bad, 1, 64, "--columns", value, error)) << bad;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix check.
        EXPECT_EQ(error.rfind("--columns: '", 0), 0u) << error;
    }
}

// The three programs, run: help and version on standard output with status 0,
// bad usage as one line "PROGRAM: PROBLEM" on standard error with status 2.
TEST(CommandLine, TheThreeProgramsAnswerAlike) {
    const std::vector<std::pair<std::string, std::string>> programs = {
        {"wobbity", WOBBITY_EXE},
        {"level_check", WOBBITY_LEVEL_CHECK_EXE},
        {"level_map", WOBBITY_LEVEL_MAP_EXE}};
    for (const auto& [name, path] : programs) {
        e2e::TempFolder folder;
        const e2e::RunResult help = e2e::runProgram(path, {"--help"}, folder);
        EXPECT_EQ(help.status, 0) << name << help.err;
        // The space after the name makes sure that the whole name matched and not just the start
        // of a longer one.
        EXPECT_EQ(help.out.rfind("Usage: " + name + " ", 0), 0u) << name << ": " << help.out;
        EXPECT_NE(help.out.find("--version"), std::string::npos) << name;
        EXPECT_TRUE(help.err.empty()) << name << help.err;

        const e2e::RunResult version = e2e::runProgram(path, {"--version"}, folder);
        EXPECT_EQ(version.status, 0) << name;
        EXPECT_EQ(version.out, cli::versionLine(name) + "\n");

        for (const std::vector<std::string>& bad :
             {std::vector<std::string>{"--bogus", "1"}, {"--resources"}}) {
            const e2e::RunResult run = e2e::runProgram(path, bad, folder);
            const std::string what = name + " " + ::testing::PrintToString(bad);
            EXPECT_EQ(run.status, cli::kExitBadUsage) << what;
            // An assertion leaves the whole test, so a failure here also skips the programs still
            // to come.
            ASSERT_EQ(run.errLines().size(), 1u) << what << "\n" << run.err;
            EXPECT_EQ(run.err.rfind(name + ": ", 0), 0u) << what << ": " << run.err;
            EXPECT_TRUE(run.out.empty()) << what;
        }
    }
}

TEST(CommandLine, TheLevelToolsTakeValuesAfterAnEqualsSignAndRefuseBadOnes) {
    e2e::TempFolder folder;
    // The option and the macro are joined as adjacent string literals, so the macro has to expand
    // to a literal and not to a variable.
    const e2e::RunResult replay = e2e::runProgram(
        WOBBITY_LEVEL_CHECK_EXE, {"--jobs=1", "--replay=" WOBBITY_LEVEL_SOLUTION, "1"}, folder);
    EXPECT_EQ(replay.status, 0) << replay.err;
    EXPECT_EQ(replay.out.rfind("level 1: finished", 0), 0u) << replay.out;

    const e2e::RunResult map =
        e2e::runProgram(WOBBITY_LEVEL_MAP_EXE, {"--scale=0.05", "--columns=2", "--out=map.png", "1"}, folder);
    EXPECT_EQ(map.status, 0) << map.err;
    // The output was given as a bare file name, so finding it here also shows that relative paths
    // are resolved against the temporary folder.
    EXPECT_TRUE(std::filesystem::exists(folder.file("map.png")));

    struct Case {
        const char* program;
        std::vector<std::string> args;
        std::string named;
    };
    // Besides bad values, these cover levels in the wrong number: none at all, two with a replay
    // that belongs to one, and a second one for the map, which draws a single level. A missing
    // level is named by its placeholder, LEVEL.
    const std::vector<Case> cases = {
        {WOBBITY_LEVEL_CHECK_EXE, {"--jobs=0", "1"}, "--jobs"},
        {WOBBITY_LEVEL_CHECK_EXE, {"--forgiveness", "-1", "1"}, "--forgiveness"},
        {WOBBITY_LEVEL_CHECK_EXE, {"zero"}, "'zero'"},
        {WOBBITY_LEVEL_CHECK_EXE, {"--markdown"}, "LEVEL"},
        {WOBBITY_LEVEL_CHECK_EXE, {"--replay=x.solution", "1", "2"}, "--replay"},
        {WOBBITY_LEVEL_CHECK_EXE, {"--resources=no-such-folder", "1"}, "no-such-folder"},
        {WOBBITY_LEVEL_MAP_EXE, {"--scale=3", "1"}, "--scale"},
        {WOBBITY_LEVEL_MAP_EXE, {"--scale=fast", "1"}, "fast"},
        {WOBBITY_LEVEL_MAP_EXE, {"--columns=0", "1"}, "--columns"},
        {WOBBITY_LEVEL_MAP_EXE, {"1", "2"}, "'2'"},
        {WOBBITY_LEVEL_MAP_EXE, {"--out=x.png"}, "LEVEL"},
    };
    for (const Case& c : cases) {
        const e2e::RunResult run = e2e::runProgram(c.program, c.args, folder);
        const std::string what = std::string(c.program) + " " + ::testing::PrintToString(c.args);
        EXPECT_EQ(run.status, cli::kExitBadUsage) << what << "\n" << run.err;
        ASSERT_EQ(run.errLines().size(), 1u) << what << "\n" << run.err;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << what << ": " << run.err;
    }
}

}  // namespace
