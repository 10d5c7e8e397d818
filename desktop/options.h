// The wobbity program's command line.
//
// Every option has a long name; a value follows as the next argument or after
// "=" ("--dt 0.02", "--dt=0.02"). Parsing never exits or prints: the caller
// decides what to do with help, version and errors (one line, naming the
// problem). Not the place for rules of the game: values are checked only for
// their form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
    bool verbose = false;  // the engine's debug lines too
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

// Strict number readers shared with the script parser: the whole text must be
// one finite number (ranges are the caller's to check).
bool parseDecimal(const std::string& text, double& value);
bool parseInteger(const std::string& text, std::int64_t& value);

}  // namespace desktop
