// The sounds and fonts are what the game expects of them.
#include <gtest/gtest.h>

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "resource_tree.h"

namespace wobbity_test {
namespace {

constexpr double kFullScale = 32768.0;

Sound loadOrFail(const std::string& name) {
    std::optional<Sound> sound = loadSound(name);
    if (!sound) ADD_FAILURE() << name << " is missing or does not decode";
    return sound.value_or(Sound{});
}

double peak(const Sound& sound, std::size_t from, std::size_t to) {
    int loudest = 0;
    for (std::size_t i = from; i < std::min(to, sound.samples.size()); ++i) {
        loudest = std::max(loudest, std::abs(static_cast<int>(sound.samples[i])));
    }
    return loudest / kFullScale;
}

double rms(const Sound& sound) {
    double energy = 0.0;
    for (const auto s : sound.samples) energy += static_cast<double>(s) * s;
    return sound.samples.empty() ? 0.0
                                 : std::sqrt(energy / static_cast<double>(sound.samples.size())) / kFullScale;
}

// Every effect is mastered with its peak at -6 dBFS or lower, so one over the tune (itself at -6 dBFS)
// never clips; the mix as a whole is heard in the end-to-end audio test.
TEST(Sounds, EffectsAreShortAudibleAndLeaveRoomForTheTune) {
    const char* const kEffects[] = {"sfx_click.mp3",          "sfx_levelfail.mp3",
                                    "sfx_transition.mp3",     "sfx_gameComplete.mp3",
                                    "sfx_levelComp-lete.mp3", "sfx_powerCollection.mp3",
                                    "sfx_piano.mp3",          "sfx_piano_B4.mp3",
                                    "sfx_piano_D5.mp3",       "sfx_piano_G5.mp3",
                                    "sfx_piano_A5.mp3",       "sfx_points.mp3",
                                    "sfx_Pause.mp3",          "sfx_tap.mp3",
                                    "sfx_land.mp3",           "sfx_crash.mp3"};
    constexpr double kMinus6dB = 0.5012;
    for (const char* name : kEffects) {
        SCOPED_TRACE(name);
        const Sound effect = loadOrFail(name);
        EXPECT_GT(effect.seconds(), 0.03);
        EXPECT_LT(effect.seconds(), 3.0);
        const double loudest = peak(effect, 0, effect.samples.size());
        EXPECT_GT(loudest, 0.1);
        EXPECT_LE(loudest, kMinus6dB);
    }
    const Sound tune = loadOrFail("wobbity_GameTune.mp3");
    EXPECT_LE(peak(tune, 0, tune.samples.size()), kMinus6dB);
    // The points chime, heard dozens of times a level, is no louder than the music.
    EXPECT_LE(rms(loadOrFail("sfx_points.mp3")), rms(tune));
}

// A level plays the game tune once, from its start to the finish line.
TEST(Sounds, GameTuneLastsAWholeLevel) {
    const Sound tune = loadOrFail("wobbity_GameTune.mp3");
    EXPECT_GE(tune.seconds(), 90.0);
    EXPECT_GT(peak(tune, 0, tune.samples.size()), 0.2);
}

// The menu loops its tune: the end dies away to silence and the tune starts from silence, so there is no
// step at the join for the ear to hear as a click.
TEST(Sounds, MenuTuneJoinsItsEndToItsStartWithoutAClick) {
    const Sound tune = loadOrFail("wobbity_menutune.mp3");
    ASSERT_GT(tune.seconds(), 8.0);
    const std::size_t length = tune.samples.size();
    const auto lastMillisecond = length - static_cast<std::size_t>(tune.rate / 1000);
    EXPECT_LT(peak(tune, lastMillisecond, length), 0.02);
    const int step = std::abs(tune.samples.back() - tune.samples.front());
    EXPECT_LT(step / kFullScale, 0.02);
    EXPECT_GT(peak(tune, 0, length), 0.2);
}

// The HUD face is the rounded display font, the consent panel's a plain sans.
TEST(Fonts, AreTheFacesTheScreensAreDrawnWith) {
    const std::pair<const char*, const char*> kFaces[] = {{"Almonte.ttf", "Comfortaa"},
                                                          {"fonts/arial.ttf", "Liberation Sans"}};
    for (const auto& [name, family] : kFaces) {
        SCOPED_TRACE(name);
        TTF_Font* font = TTF_OpenFont(resourcePath(name).c_str(), 40);
        ASSERT_NE(font, nullptr) << TTF_GetError();
        const char* faceFamily = TTF_FontFaceFamilyName(font);
        EXPECT_STREQ(faceFamily != nullptr ? faceFamily : "", family);
        TTF_CloseFont(font);
    }
}

}  // namespace
}  // namespace wobbity_test
