// The command line shared by Wobbity's programs (wobbity, level_check,
// level_map), so they all read options the same way:
//
//   - every option has a long name; a value follows as the next argument or
//     after "=" ("--dt 0.02", "--dt=0.02");
//   - "--help" (or "-h") and "--version" stop the reading at once;
//   - arguments that are not options are handed to the program in order
//     (level numbers), or refused where the program takes none;
//   - a problem is one line naming it, and reading stops there.
//
// Parsing never exits or prints: the program decides what to do with help,
// version and errors; `earlyExit` does what all three do.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cli {

// Takes one value (an option's, or an argument that is not an option); false
// and a one-line `error` when it is bad.
using Take = std::function<bool(const std::string& value, std::string& error)>;

struct Option {
    std::string name;  // with its dashes: "--dt"
    bool takesValue = false;
    Take take;  // called with "" for an option without a value
};

enum class Outcome { Run, Help, Version, Error };

struct Parsed {
    Outcome outcome = Outcome::Run;
    std::string error;  // one line, for Outcome::Error
};

// Reads the arguments after the program's name. `positional` takes the other
// arguments; without one they are errors.
Parsed parse(const std::vector<std::string>& args, const std::vector<Option>& options,
             const Take& positional = {});

// The exit status for bad usage, the same in every program.
constexpr int kExitBadUsage = 2;

// For Help and Version: prints `usage` or "PROGRAM VERSION" to standard output
// and gives 0. For Error: prints "PROGRAM: ERROR" to standard error and gives
// kExitBadUsage. For Run: nothing (the program runs).
std::optional<int> earlyExit(const Parsed& parsed, const std::string& program, const std::string& usage);

// "PROGRAM VERSION", the version of this build.
std::string versionLine(const std::string& program);

// Strict number readers: the whole text must be one finite number (ranges are
// the caller's to check).
bool parseDecimal(const std::string& text, double& value);
bool parseInteger(const std::string& text, std::int64_t& value);

// An integer within [lowest, highest], or an error naming the option (or what
// the value is, for arguments that are not options) and the range.
bool takeInteger(const std::string& text, std::int64_t lowest, std::int64_t highest, const std::string& what,
                 std::int64_t& value, std::string& error);

}  // namespace cli
