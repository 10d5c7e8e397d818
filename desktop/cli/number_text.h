// Numbers as text without std::to_chars / std::from_chars for floating point,
// which the web build's C++ library lacks.
//
// appendShortestNumber writes what std::to_chars(first, last, value) writes:
// the fewest digits that read back as the same value, in fixed or scientific
// notation, whichever is shorter (fixed on a tie). readDecimalNumber accepts
// what std::from_chars accepts for a double in general format (no leading
// '+', no white space, no hexadecimal), read in the C locale. Not a general
// number library: the trace writer and the option parser use them where the
// standard functions are missing.
#pragma once

#include <string>

namespace cli {

void appendShortestNumber(std::string& out, double value);
void appendShortestNumber(std::string& out, float value);

// True when all of `text` is one decimal number (infinities and NaN included, as from_chars).
bool readDecimalNumber(const std::string& text, double& value);

}  // namespace cli
