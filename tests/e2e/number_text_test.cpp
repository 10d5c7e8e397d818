// The web build's number text (no floating-point to_chars / from_chars there) against the standard
// functions, which the native build has: the trace of a run must read the same in both builds.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "number_text.h"

namespace {

// Without a precision argument, to_chars writes the shortest text that reads back as the same
// value of type T. T therefore matters: 0.1f gives "0.1" as a float, but a longer text once
// widened to double.
template <typename T>
std::string standardText(T value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : "?";
}

// Passes the value on in its own type, so that float and double are each compared with the
// standard text for that type.
template <typename T>
std::string ourText(T value) {
    std::string out;
    cli::appendShortestNumber(out, value);
    return out;
}

TEST(NumberTextTest, ShortestTextIsTheStandardOnesForEdgesAndRandomBits) {
    // Covers signed zero, the smallest and largest magnitudes, and values near the switch between
    // plain and exponent form, where the shorter text wins: 1200 stays "1200" but 100000 becomes
    // "1e+05". The last entry is 2^53 + 1, which a double cannot hold, so it is stored as
    // 9007199254740992.
    const double edges[] = {0.0,
                            -0.0,
                            1.0,
                            -1.0,
                            0.1,
                            1e-5,
                            1e-4,
                            123456.0,
                            1200.0,
                            1e21,
                            1e22,
                            1e23,
                            5e-324,
                            std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::min(),
                            26.083335,
                            4.983334,
                            0.016666666666666666,
                            100000.0,
                            1.5e-7,
                            9007199254740993.0};
    for (const double value : edges) {
        EXPECT_EQ(ourText(value), standardText(value)) << value;
        const auto narrow = static_cast<float>(value);
        // The largest double has no finite float counterpart, so it is compared as a double only.
        if (std::isfinite(narrow)) {
            EXPECT_EQ(ourText(narrow), standardText(narrow)) << narrow;
        }
    }
    // The fixed seed gives the same sequence on every run, so a failure can be repeated.
    std::mt19937_64 bits(20240607);
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t word = bits();
        double d = 0.0;
        // Copying raw bits reaches every range of exponents, subnormals included, which picking
        // numbers from an interval would hardly do.
        std::memcpy(&d, &word, sizeof d);
        float f = 0.0f;
        const auto half = static_cast<std::uint32_t>(word >> 32);
        std::memcpy(&f, &half, sizeof f);
        // Random bits can also form infinities and NaNs, which are skipped. ASSERT stops at the
        // first mismatch, and the printed word is enough to rebuild the value.
        if (std::isfinite(d)) {
            ASSERT_EQ(ourText(d), standardText(d)) << word;
        }
        if (std::isfinite(f)) {
            ASSERT_EQ(ourText(f), standardText(f)) << half;
        }
        // Values of the size a game writes (positions, times, volumes).
        const double everyday =
            static_cast<double>(static_cast<std::int64_t>(word % 2000000) - 1000000) / 997.0;
        // The values run from about -1003 to 1003, and dividing by 997 mostly gives long
        // fractions; a remainder of 1001994 gives exactly 2.
        ASSERT_EQ(ourText(everyday), standardText(everyday));
        ASSERT_EQ(ourText(static_cast<float>(everyday)), standardText(static_cast<float>(everyday)));
    }
}

TEST(NumberTextTest, ReadingAcceptsWhatFromCharsAccepts) {
    // from_chars takes ".5", "5.", "nan" and "inf", but refuses a leading plus or space, and
    // reports "1e400" as out of range.
    const char* cases[] = {"0",   "1.5", "-2",  ".5",    "5.", "1e3",   "1E-3",   "+1",  " 1",  "1 ",      "",
                           "0x1", "1e",  "abc", "1e400", "-",  "1.2.3", "1e-400", "nan", "inf", "0.016666"};
    for (const char* text : cases) {
        double standard = 0.0;
        const char* end = text + std::strlen(text);
        const auto [ptr, ec] = std::from_chars(text, end, standard);
        // The whole text must be used up: "1e", "0x1" and "1.2.3" each start with a valid number,
        // but reading stops before the end.
        const bool standardOk = std::strlen(text) > 0 && ec == std::errc() && ptr == end;
        double ours = 0.0;
        const bool ourOk = cli::readDecimalNumber(text, ours);
        EXPECT_EQ(ourOk, standardOk) << '"' << text << '"';
        // NaN never equals itself, so for "nan" only the acceptance is compared.
        if (ourOk && standardOk && !std::isnan(standard)) {
            EXPECT_EQ(ours, standard) << text;
        }
    }
}

}  // namespace
