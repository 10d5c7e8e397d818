/*
 * Turns a program's arguments into calls on the handlers it supplies, and reads numbers strictly
 * for those handlers. `parse` walks the arguments once, left to right, and returns an outcome that
 * `earlyExit` turns into output and an exit status, or into nothing when the program should run.
 * Handlers are called during the walk, so what earlier ones stored stays in place when a later
 * argument fails or asks for help.
 */
#include "command_line.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "number_text.h"

#ifndef WOBBITY_VERSION
#error "WOBBITY_VERSION is set by desktop/cli/CMakeLists.txt"
#endif

namespace cli {

namespace {
// The pointer refers into `options`, so it lasts only as long as that vector is unchanged; with
// duplicate names the first wins.
const Option* findOption(const std::vector<Option>& options, const std::string& name) {
    for (const Option& option : options) {
        if (option.name == name) return &option;
    }
    return nullptr;
}

Parsed failure(std::string error) {
    return {Outcome::Error, std::move(error)};
}
}  // namespace

Parsed parse(const std::vector<std::string>& args, const std::vector<Option>& options,
             const Take& positional) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") return {Outcome::Help, {}};
        if (arg == "--version") return {Outcome::Version, {}};
        std::string error;
        // An empty argument or a lone "-" counts as positional, while "-3" goes on as an option
        // and is refused as unknown.
        if (arg.rfind("-", 0) != 0 || arg == "-") {
            if (!positional) return failure("unexpected argument '" + arg + "' (see --help)");
            if (!positional(arg, error)) return failure(error);
            continue;
        }
        // Only the first "=" splits: "--name=a=b" gives the value "a=b". Without one, `substr` up
        // to npos keeps the whole argument as the name.
        const auto equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const Option* option = arg.rfind("--", 0) == 0 ? findOption(options, name) : nullptr;
        if (!option) return failure("unknown option '" + arg + "' (see --help)");
        std::string value;
        if (equals != std::string::npos) {
            if (!option->takesValue) return failure(name + " takes no value");
            value = arg.substr(equals + 1);
        } else if (option->takesValue) {
            if (i + 1 >= args.size()) return failure(name + " needs a value");
            // The next argument is consumed whatever it looks like, so "--dt --help" hands
            // "--help" to the option as its value.
            value = args[++i];
        }
        if (!option->take(value, error)) return failure(error);
    }
    return {};
}

std::optional<int> earlyExit(const Parsed& parsed, const std::string& program, const std::string& usage) {
    switch (parsed.outcome) {
        case Outcome::Help:
            std::fputs(usage.c_str(), stdout);
            return 0;
        case Outcome::Version:
            std::printf("%s\n", versionLine(program).c_str());
            return 0;
        case Outcome::Error:
            std::fprintf(stderr, "%s: %s\n", program.c_str(), parsed.error.c_str());
            return kExitBadUsage;
        case Outcome::Run:
            break;
    }
    return std::nullopt;
}

std::string versionLine(const std::string& program) {
    return program + " " + WOBBITY_VERSION;
}

bool parseDecimal(const std::string& text, double& value) {
#ifdef __EMSCRIPTEN__
    return readDecimalNumber(text, value) && std::isfinite(value);  // no from_chars for doubles there
#else
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // `ptr == end` refuses "12ms", where reading stops at the "m"; `isfinite` refuses "inf" and
    // "nan", which from_chars accepts.
    return !text.empty() && ec == std::errc() && ptr == end && std::isfinite(value);
#endif
}

bool parseInteger(const std::string& text, std::int64_t& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && ptr == end;
}

bool takeInteger(const std::string& text, std::int64_t lowest, std::int64_t highest, const std::string& what,
                 std::int64_t& value, std::string& error) {
    // Read into a local first, so the caller's `value` is untouched when the text is bad or out of
    // range.
    std::int64_t number = 0;
    if (!parseInteger(text, number) || number < lowest || number > highest) {
        error = what + ": '" + text + "' is not a whole number from " + std::to_string(lowest) + " to " +
                std::to_string(highest);
        return false;
    }
    value = number;
    return true;
}

}  // namespace cli
