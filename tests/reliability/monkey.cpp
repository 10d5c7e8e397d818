#include "monkey.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace reliability {
namespace {

struct Point {
    float x;
    float y;
};

// Buttons of every screen and pop-up: menu, level grid, credits, consent
// panel, HUD, pause, failed and complete pop-ups (design points).
const Point kHotSpots[] = {
    {573.6f, 236.8f}, {288.0f, 238.9f}, {96.0f, 238.9f},  {684.0f, 917.3f}, {247.2f, 64.0f},
    {156.0f, 64.0f},  {67.2f, 64.0f},   {48.0f, 704.0f},  {204.0f, 544.0f}, {396.0f, 544.0f},
    {588.0f, 544.0f}, {204.0f, 426.7f}, {396.0f, 426.7f}, {588.0f, 309.3f}, {380.0f, 250.0f},
    {504.0f, 547.0f}, {43.2f, 981.3f},  {312.0f, 554.7f}, {192.0f, 533.3f}, {528.0f, 554.7f},
    {360.0f, 554.7f}, {372.0f, 554.7f}, {504.0f, 533.3f}, {456.0f, 554.7f}, {384.0f, 512.0f},
};

// The Yes of the desktop's quit question (asked by the back key on the menu).
constexpr Point kYes{254.0f, 462.0f};

class Writer {
  public:
    Writer(std::uint32_t seed, std::int64_t frames) : m_random(seed), m_target(frames) {}

    bool hasTime() const { return m_frames < m_target; }
    std::int64_t frames() const { return m_frames; }
    const std::string& text() const { return m_text; }

    void step() {
        const int roll = between(0, 99);
        if (roll < 35) {
            tap(hotSpot());
        } else if (roll < 50) {
            tap(anywhere());
        } else if (roll < 60) {
            drag();
        } else if (roll < 70) {
            fingers();
        } else if (roll < 78) {
            line("key back", 2);
        } else if (roll < 82) {
            line("key space", 2);
        } else if (roll < 84) {
            line("background", 0);
            line("foreground", 0);
        } else {
            // Mostly short pauses (input during transitions), sometimes long enough for a screen to settle.
            const int n = between(0, 3) == 0 ? between(30, 120) : between(1, 12);
            line("frames " + std::to_string(n), n);
        }
    }

  private:
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    Point anywhere() {
        return {static_cast<float>(between(-20, 788)), static_cast<float>(between(-20, 1044))};
    }
    Point hotSpot() {
        const Point p = kHotSpots[static_cast<std::size_t>(between(0, std::size(kHotSpots) - 1))];
        return {p.x + static_cast<float>(between(-15, 15)), p.y + static_cast<float>(between(-15, 15))};
    }

    void line(const std::string& command, std::int64_t frames) {
        m_text += command + "\n";
        m_frames += frames;
    }
    void touch(const char* phase, Point p, int finger) {
        // The quit question's Yes would end the run: a finger never comes up on it.
        if (std::string(phase) != "down" && p.x > kYes.x - 140.0f && p.x < kYes.x + 140.0f &&
            p.y > kYes.y - 45.0f && p.y < kYes.y + 45.0f) {
            p.y = kYes.y - 60.0f;
        }
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%s %.1f %.1f %d", phase, static_cast<double>(p.x),
                      static_cast<double>(p.y), finger);
        line(buffer, std::string(phase) == "tap" ? 2 : 1);
    }
    void tap(Point p) { touch("tap", p, 0); }

    // A swipe: the level grid turns its pages this way.
    void drag() {
        Point p = between(0, 1) ? hotSpot() : anywhere();
        const float dx = static_cast<float>(between(-60, 60));
        const float dy = static_cast<float>(between(-20, 20));
        touch("down", p, 0);
        for (int i = between(2, 10); i > 0; --i) {
            p = {p.x + dx, p.y + dy};
            touch("move", p, 0);
        }
        touch("up", p, 0);
    }

    // Two to four fingers down at once, moved, and lifted in any order.
    void fingers() {
        std::vector<std::pair<int, Point>> down;
        for (int finger = 1, count = between(2, 4); finger <= count; ++finger) {
            down.emplace_back(finger, between(0, 1) ? hotSpot() : anywhere());
            touch("down", down.back().second, finger);
        }
        for (int i = between(0, 6); i > 0; --i) {
            auto& [finger, p] = down[static_cast<std::size_t>(between(0, static_cast<int>(down.size()) - 1))];
            p = {p.x + static_cast<float>(between(-40, 40)), p.y + static_cast<float>(between(-40, 40))};
            touch("move", p, finger);
        }
        std::shuffle(down.begin(), down.end(), m_random);
        for (const auto& [finger, p] : down) touch("up", p, finger);
    }

    std::mt19937 m_random;
    std::int64_t m_target;
    std::int64_t m_frames = 0;
    std::string m_text;
};

// From any screen or pop-up: the back key (pause, or home from a result
// pop-up, or back from the credits; on the menu it asks whether to quit, and
// over a panel it closes the panel), then No (the quit question's; a tap that
// leaves the help screen), then the home button (pause pop-up, level
// selection); twice over. Then Play and level 1.
const char* const kEnding =
    "# the game still answers: back to the menu, then Play and level 1\n"
    "frames 90\n"
    "key back\nframes 90\ntap 514 462\nframes 30\ntap 48 704\nframes 120\n"
    "key back\nframes 90\ntap 514 462\nframes 30\ntap 48 704\nframes 120\n"
    "tap 573.6 236.8\nframes 90\n"
    "tap 204 544\nframes 120\n";

}  // namespace

MonkeyScript monkeyScript(std::uint32_t seed, std::int64_t frames) {
    Writer writer(seed, frames);
    // The loading screen hands over to the menu after five seconds.
    std::string text = "# monkey run, seed " + std::to_string(seed) + "\nframes 330\n";
    while (writer.hasTime()) writer.step();
    return {text + writer.text() + kEnding, 330 + writer.frames()};
}

}  // namespace reliability
