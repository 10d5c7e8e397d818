// The wobbity program's command line.
//
// Read by the command line shared with the level tools (cli/command_line.h):
// every option has a long name; a value follows as the next argument or after
// "=" ("--dt 0.02", "--dt=0.02"). Parsing never exits or prints: the caller
// decides what to do with help, version and errors (one line, naming the
// problem). Not the place for rules of the game: values are checked only for
// their form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"

namespace desktop {

// One --setting KEY=VALUE: "true"/"false" give a boolean, a decimal an integer.
struct SettingOverride {
    std::string key;
    bool isBool = false;
    std::int32_t value = 0;
};

struct Options {
    bool windowed = false;
    bool fullscreen = false;
    bool headless = false;
    // --fit: true for letterbox, false for exact fit; unset, what window.txt remembers.
    std::optional<bool> letterbox;
    std::string resourcesDir;
    std::string settingsDir;
    std::vector<SettingOverride> settings;
    int level = 0;  // 0: start at the loading screen
    std::optional<double> dt;
    std::optional<std::int64_t> frames;
    std::string scriptPath;
    std::string tracePath;
    std::string replayPath;  // --replay: play this replay file instead of a launch
    bool verify = false;     // --verify: with --replay, end with 0 only when it ends as it claims
    bool verbose = false;    // the engine's debug lines too
};

enum class ParseOutcome { Run, Help, Version, Error };

struct ParseResult {
    ParseOutcome outcome = ParseOutcome::Run;
    Options options;
    std::string error;  // one line, for ParseOutcome::Error
};

// The arguments after the program name.
ParseResult parseOptions(const std::vector<std::string>& args);

std::string usageText();
std::string versionText();

// The strict number readers, for the script parser too.
using cli::parseDecimal;
using cli::parseInteger;

}  // namespace desktop
