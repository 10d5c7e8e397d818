// The monkey: a seeded generator of wobbity scripts full of random input
// (taps, often on the screens' buttons, drags, multi-finger touches, back and
// space keys, trips to the background) followed by a fixed ending that goes
// back to the main menu and starts level 1, to show the game still answers.
#pragma once

#include <cstdint>
#include <string>

namespace reliability {

struct MonkeyScript {
    std::string text;
    std::int64_t randomFrames = 0;  // frames of the random part; the ending starts after them
};

// The same seed and length give the same script.
MonkeyScript monkeyScript(std::uint32_t seed, std::int64_t frames);

}  // namespace reliability
