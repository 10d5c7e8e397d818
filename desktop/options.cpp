#include "options.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace desktop {

namespace {
constexpr double kLongestFrame = 1.0;                // seconds; a longer dt is a typo
constexpr std::int64_t kMostFrames = 1'000'000'000;  // about six months at 60 frames a second

// What one option does with its value; false (and `error`) when the value is bad.
using Apply = bool (*)(Options&, const std::string& value, std::string& error);

struct OptionSpec {
    const char* name;
    bool takesValue;
    Apply apply;
};

bool setDt(Options& o, const std::string& v, std::string& error) {
    double dt = 0.0;
    if (!parseDecimal(v, dt) || !(dt > 0.0) || dt > kLongestFrame) {
        error = "--dt: '" + v + "' is not a frame time in seconds (more than 0, at most 1)";
        return false;
    }
    o.dt = dt;
    return true;
}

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
    if (!parseInteger(v, n) || n < 1 || n > std::numeric_limits<int>::max()) {
        error = "--level: '" + v + "' is not a level number (1 or more)";
        return false;
    }
    o.level = static_cast<int>(n);
    return true;
}

bool validKey(const std::string& key) {
    if (key.empty()) return false;
    for (char c : key) {
        if (c <= ' ' || c == 0x7f) return false;
    }
    return true;
}

bool addSetting(Options& o, const std::string& v, std::string& error) {
    const auto equals = v.find('=');
    SettingOverride setting;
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
    o.settings.push_back(setting);
    return true;
}

bool setPath(std::string& field, const char* name, const std::string& v, std::string& error) {
    if (v.empty()) {
        error = std::string(name) + " needs a non-empty value";
        return false;
    }
    field = v;
    return true;
}

const OptionSpec kOptions[] = {
    {"--windowed", false, [](Options& o, const std::string&, std::string&) { return o.windowed = true; }},
    {"--fullscreen", false, [](Options& o, const std::string&, std::string&) { return o.fullscreen = true; }},
    {"--headless", false, [](Options& o, const std::string&, std::string&) { return o.headless = true; }},
    {"--verbose", false, [](Options& o, const std::string&, std::string&) { return o.verbose = true; }},
    {"--fit", true,
     [](Options& o, const std::string& v, std::string& e) {
         if (v != "exact" && v != "letterbox") {
             e = "--fit: '" + v + "' is not exact or letterbox";
             return false;
         }
         o.letterbox = v == "letterbox";
         return true;
     }},
    {"--resources", true,
     [](Options& o, const std::string& v, std::string& e) {
         return setPath(o.resourcesDir, "--resources", v, e);
     }},
    {"--settings-dir", true,
     [](Options& o, const std::string& v, std::string& e) {
         return setPath(o.settingsDir, "--settings-dir", v, e);
     }},
    {"--setting", true, addSetting},
    {"--level", true, setLevel},
    {"--dt", true, setDt},
    {"--frames", true, setFrames},
    {"--script", true,
     [](Options& o, const std::string& v, std::string& e) {
         return setPath(o.scriptPath, "--script", v, e);
     }},
    {"--trace", true,
     [](Options& o, const std::string& v, std::string& e) { return setPath(o.tracePath, "--trace", v, e); }},
};

const OptionSpec* findOption(const std::string& name) {
    for (const OptionSpec& spec : kOptions) {
        if (name == spec.name) return &spec;
    }
    return nullptr;
}

ParseResult failure(std::string error) {
    ParseResult result;
    result.outcome = ParseOutcome::Error;
    result.error = std::move(error);
    return result;
}
}  // namespace

bool parseDecimal(const std::string& text, double& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && ptr == end && std::isfinite(value);
}

bool parseInteger(const std::string& text, std::int64_t& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && ptr == end;
}

ParseResult parseOptions(const std::vector<std::string>& args) {
    ParseResult result;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") return {ParseOutcome::Help, {}, {}};
        if (arg == "--version") return {ParseOutcome::Version, {}, {}};
        const auto equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const OptionSpec* spec = arg.rfind("--", 0) == 0 ? findOption(name) : nullptr;
        if (!spec) return failure("unknown option '" + arg + "' (see --help)");
        std::string value;
        if (equals != std::string::npos) {
            if (!spec->takesValue) return failure(name + " takes no value");
            value = arg.substr(equals + 1);
        } else if (spec->takesValue) {
            if (i + 1 >= args.size()) return failure(name + " needs a value");
            value = args[++i];
        }
        std::string error;
        if (!spec->apply(result.options, value, error)) return failure(error);
    }
    if (result.options.windowed && result.options.fullscreen) {
        return failure("--windowed and --fullscreen cannot be used together");
    }
    return result;
}

std::string versionText() {
    return std::string("wobbity ") + WOBBITY_VERSION;
}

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
           "  --verbose             also print the engine's debug lines (asset paths, level parsing)\n"
           "  --help                show this help\n"
           "  --version             show the version\n"
           "\n"
           "Keys: the mouse or a touch screen taps; Space or a controller's A button is the tap\n"
           "while a level is played; Escape or B goes back. See docs/desktop.md.\n";
}

}  // namespace desktop
