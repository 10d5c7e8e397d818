#include "number_text.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace cli {

namespace {

// The shortest "d.ddde±XX" (printf's %e) that reads back as the value.
template <typename T>
std::string shortestScientific(T value) {
    constexpr int kMostDigits = sizeof(T) == sizeof(float) ? 9 : 17;
    char buffer[48];
    for (int digits = 1; digits <= kMostDigits; ++digits) {
        std::snprintf(buffer, sizeof buffer, "%.*e", digits - 1, static_cast<double>(value));
        const T back = sizeof(T) == sizeof(float) ? static_cast<T>(std::strtof(buffer, nullptr))
                                                  : static_cast<T>(std::strtod(buffer, nullptr));
        if (back == value) break;
    }
    return buffer;
}

template <typename T>
void appendShortest(std::string& out, T value) {
    if (std::isnan(value)) {
        out += std::signbit(value) ? "-nan" : "nan";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    if (value == 0) {
        out += std::signbit(value) ? "-0" : "0";
        return;
    }
    const std::string scientific = shortestScientific(value);
    // Split "-d.ddde±XX" into its sign, digits and exponent.
    std::size_t i = 0;
    std::string sign;
    if (scientific[i] == '-') {
        sign = "-";
        ++i;
    }
    std::string digits;
    while (i < scientific.size() && scientific[i] != 'e') {
        if (scientific[i] != '.') digits += scientific[i];
        ++i;
    }
    const int exponent = std::atoi(scientific.c_str() + i + 1);
    std::string fixed = sign;
    const int count = static_cast<int>(digits.size());
    if (exponent >= 0) {
        if (count <= exponent + 1) {
            // A whole number: as long either way, and the exact digits are the closer text.
            char whole[400];
            std::snprintf(whole, sizeof whole, "%.0f", static_cast<double>(value));
            fixed = whole;
        } else {
            const auto whole = static_cast<std::size_t>(exponent) + 1;
            fixed += digits.substr(0, whole) + "." + digits.substr(whole);
        }
    } else {
        fixed += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    out += fixed.size() <= scientific.size() ? fixed : scientific;
}

}  // namespace

void appendShortestNumber(std::string& out, double value) {
    appendShortest(out, value);
}

void appendShortestNumber(std::string& out, float value) {
    appendShortest(out, value);
}

bool readDecimalNumber(const std::string& text, double& value) {
    if (text.empty()) return false;
    const char first = text[0] == '-' ? (text.size() > 1 ? text[1] : '\0') : text[0];
    // strtod also takes white space, '+' and hexadecimal, which from_chars does not.
    if (first == '+' || first == '-' || first == '\0' || std::strchr(" \t\n\v\f\r", first) != nullptr)
        return false;
    if (text.find_first_of("xXpP") != std::string::npos) return false;
    char* end = nullptr;
    errno = 0;
    const double read = std::strtod(text.c_str(), &end);
    // Too large or too small for a double: from_chars refuses it too.
    if (end != text.c_str() + text.size() || errno == ERANGE) return false;
    value = read;
    return true;
}

}  // namespace cli
