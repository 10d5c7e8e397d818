/*
 * Turns the argument list into an Options value or a one-line error. parseOptions() hands
 * cli::parse a table whose entries hold references into one Options object, so values are written
 * while the arguments are being read. Each setter checks the form of its value, then stores it or
 * fills the error text and returns false. Rules that span several options are checked after
 * parsing, when the order of the arguments no longer matters. An outcome other than Run comes back
 * with a fresh, default Options, so half-read values never reach the caller.
 */
#include "options.h"

#include <limits>

namespace desktop {

namespace {
constexpr double kLongestFrame = 1.0;                // seconds; a longer dt is a typo
constexpr std::int64_t kMostFrames = 1'000'000'000;  // about six months at 60 frames a second

// Stores the frame time. The test is written as !(dt > 0.0) rather than dt <= 0.0 because a NaN
// fails every comparison and so is refused as well. "1" is accepted, "0" and "1.5" are not.
bool setDt(Options& o, const std::string& v, std::string& error) {
    double dt = 0.0;
    if (!parseDecimal(v, dt) || !(dt > 0.0) || dt > kLongestFrame) {
        error = "--dt: '" + v + "' is not a frame time in seconds (more than 0, at most 1)";
        return false;
    }
    o.dt = dt;
    return true;
}

// Zero is a valid count and differs from leaving the option out, since o.frames is an optional
// that stays unset until this assignment.
bool setFrames(Options& o, const std::string& v, std::string& error) {
    std::int64_t n = 0;
    if (!parseInteger(v, n) || n < 0 || n > kMostFrames) {
        error = "--frames: '" + v + "' is not a number of frames (0 or more)";
        return false;
    }
    o.frames = n;
    return true;
}

bool setLevel(Options& o, const std::string& v, std::string& error) {
    std::int64_t n = 0;
    // The number is read as 64 bits and held to the range of int, so the cast below cannot change
    // it. Refusing 0 matters too: level 0 in Options means that no level was asked for, and
    // parseOptions() relies on that.
    if (!parseInteger(v, n) || n < 1 || n > std::numeric_limits<int>::max()) {
        error = "--level: '" + v + "' is not a level number (1 or more)";
        return false;
    }
    o.level = static_cast<int>(n);
    return true;
}

bool setFit(Options& o, const std::string& v, std::string& error) {
    if (v != "exact" && v != "letterbox") {
        error = "--fit: '" + v + "' is not exact or letterbox";
        return false;
    }
    // Assigning either value makes the optional set. "exact" therefore stores an explicit false,
    // which is not the same as an absent --fit.
    o.letterbox = v == "letterbox";
    return true;
}

// A key needs at least one character and may hold no space, control character or DEL, so "a b=1"
// is refused.
bool validKey(const std::string& key) {
    if (key.empty()) return false;
    for (char c : key) {
        if (c <= ' ' || c == 0x7f) return false;
    }
    return true;
}

// Splits at the first '=' and appends one override. "music=true" gives a boolean with value 1,
// "music=1" an integer with value 1; isBool is what tells them apart. "a=b=c" has the key "a" and
// the value "b=c", which is then refused as neither boolean nor integer.
bool addSetting(Options& o, const std::string& v, std::string& error) {
    const auto equals = v.find('=');
    SettingOverride setting;
    // Without an '=', find() gives npos and substr() takes the whole text, so this line is valid
    // before the check that follows. The substr() further down must stay after that check, because
    // npos + 1 wraps round to 0.
    setting.key = v.substr(0, equals);
    if (equals == std::string::npos || !validKey(setting.key)) {
        error = "--setting: '" + v + "' is not KEY=VALUE";
        return false;
    }
    const std::string value = v.substr(equals + 1);
    std::int64_t number = 0;
    if (value == "true" || value == "false") {
        setting.isBool = true;
        setting.value = value == "true" ? 1 : 0;
    } else if (parseInteger(value, number) && number >= std::numeric_limits<std::int32_t>::min() &&
               number <= std::numeric_limits<std::int32_t>::max()) {
        setting.value = static_cast<std::int32_t>(number);
    } else {
        error = "--setting " + setting.key + ": '" + value + "' is neither true, false nor an integer";
        return false;
    }
    // Repeated options are kept in command-line order, and a key given twice yields two entries;
    // nothing is merged here.
    o.settings.push_back(setting);
    return true;
}

// Refuses an empty value because an empty string in Options stands for an option that was not
// given. Otherwise "--replay=" would pass the checks in parseOptions() as if it were absent.
bool setPath(std::string& field, const char* name, const std::string& v, std::string& error) {
    if (v.empty()) {
        error = std::string(name) + " needs a non-empty value";
        return false;
    }
    field = v;
    return true;
}

// The options, each writing into `o`.
std::vector<cli::Option> optionTable(Options& o) {
    // The callbacks keep references to fields of `o`, so the table must not outlive that object.
    // The assignment in the return both sets the flag and yields true, which reports success.
    const auto flag = [](const char* name, bool& field) {
        return cli::Option{name, false, [&field](const std::string&, std::string&) { return field = true; }};
    };
    // `name` is captured as a bare pointer, which holds as long as callers pass string literals,
    // as the table below does.
    const auto path = [](const char* name, std::string& field) {
        return cli::Option{name, true, [name, &field](const std::string& v, std::string& e) {
                               return setPath(field, name, v, e);
                           }};
    };
    // Adapts a setter that needs the whole Options object, such as addSetting(), to the
    // two-argument callback of cli::Option.
    const auto valued = [&o](const char* name, bool (*set)(Options&, const std::string&, std::string&)) {
        return cli::Option{name, true,
                           [&o, set](const std::string& v, std::string& e) { return set(o, v, e); }};
    };
    return {
        flag("--windowed", o.windowed),
        flag("--fullscreen", o.fullscreen),
        flag("--headless", o.headless),
        flag("--verbose", o.verbose),
        valued("--fit", setFit),
        path("--resources", o.resourcesDir),
        path("--settings-dir", o.settingsDir),
        valued("--setting", addSetting),
        valued("--level", setLevel),
        valued("--dt", setDt),
        valued("--frames", setFrames),
        path("--script", o.scriptPath),
        path("--trace", o.tracePath),
        path("--replay", o.replayPath),
        flag("--verify", o.verify),
    };
}
}  // namespace

// The table is a temporary that lives until cli::parse returns, while result.options, which it
// refers to, lives on. Help, version and errors leave early; the final return relies on
// ParseResult starting out as Run.
ParseResult parseOptions(const std::vector<std::string>& args) {
    ParseResult result;
    const cli::Parsed parsed = cli::parse(args, optionTable(result.options));
    switch (parsed.outcome) {
        case cli::Outcome::Help:
            return {ParseOutcome::Help, {}, {}};
        case cli::Outcome::Version:
            return {ParseOutcome::Version, {}, {}};
        case cli::Outcome::Error:
            return {ParseOutcome::Error, {}, parsed.error};
        case cli::Outcome::Run:
            break;
    }
    if (result.options.windowed && result.options.fullscreen) {
        return {ParseOutcome::Error, {}, "--windowed and --fullscreen cannot be used together"};
    }
    const Options& o = result.options;
    // level > 0 is enough to detect --level, since setLevel() accepts nothing below 1.
    if (!o.replayPath.empty() && (!o.scriptPath.empty() || o.level > 0)) {
        return {ParseOutcome::Error, {}, "--replay plays a level by itself: it takes no --script or --level"};
    }
    // --verify needs both companions. With --replay but no --headless it is an error rather than
    // being ignored.
    if (o.verify && (o.replayPath.empty() || !o.headless)) {
        return {ParseOutcome::Error, {}, "--verify checks a --replay FILE in a --headless run"};
    }
    return result;
}

std::string versionText() {
    return cli::versionLine("wobbity");
}

// This text is written by hand and is not derived from optionTable(), so a new or renamed option
// has to be changed in both places. --help and --version have no table entry: cli::parse reports
// them through its outcome.
std::string usageText() {
    return "Usage: wobbity [OPTION]...\n"
           "Wobbity: a toy car climbs between two walls; a tap reverses gravity.\n"
           "\n"
           "  --windowed            open in a window (the default)\n"
           "  --fullscreen          open fullscreen (F11 or Alt+Enter toggles)\n"
           "  --fit exact|letterbox stretch the picture over the window (the default), or keep\n"
           "                        its 3:4 shape between black bars (F10 toggles; remembered)\n"
           "  --resources DIR       look for pictures, sounds and levels in DIR first\n"
           "  --settings-dir DIR    keep the stored settings in DIR\n"
           "                        (default: $XDG_DATA_HOME/wobbity or ~/.local/share/wobbity)\n"
           "  --setting KEY=VALUE   store a setting before the launch (true/false or an integer);\n"
           "                        may be repeated\n"
           "  --level N             start straight in level N (the launch runs as usual)\n"
           "  --headless            no window and no sound device; needs --script or --frames\n"
           "  --dt SECONDS          fixed frame time (default 1/60 when headless)\n"
           "  --frames N            stop after N frames\n"
           "  --script FILE         play the commands of FILE, one a line:\n"
           "                          wait SECONDS | frames N | tap X Y | down X Y | move X Y | up X Y\n"
           "                          key back|space|enter|tab|backtab|up|down|left|right\n"
           "                          focus-lost | background | foreground\n"
           "                          screenshot FILE.png | quit\n"
           "                        (X Y in design points, 768 x 1024, origin bottom left)\n"
           "  --trace FILE          write what happens as JSON Lines to FILE\n"
           "  --replay FILE         play a replay file (replays/levelN.best or .last in the\n"
           "                        settings folder) in a window, or headless with a trace\n"
           "  --verify              with --replay and --headless: exit 0 only when the run ends\n"
           "                        with the result, score and steps it claims (1 otherwise)\n"
           "  --verbose             also print the engine's debug lines (asset paths, level parsing)\n"
           "  --help                show this help\n"
           "  --version             show the version\n"
           "\n"
           "Keys: the mouse or a touch screen taps; Space or a controller's A button is the tap\n"
           "while a level is played; Escape or B goes back. See docs/desktop.md.\n";
}

}  // namespace desktop
