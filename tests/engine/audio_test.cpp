// The audio engine as the screens use it, seen through the headless record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/trace.h"
#include "engine_fixture.h"

using namespace engine;

namespace {

// Calls go to the shared AudioEngine, and the tests then read back what reached the backend as a
// list of SoundCall records, or what a trace sink received. The engine is a singleton, so its
// music volume outlives a test. TearDown therefore puts it back to full before the base fixture's
// own teardown, or the zero left by the volume test would carry over.
class AudioTest : public engine_test::EngineFixture {
  protected:
    void TearDown() override {
        AudioEngine::getInstance()->setBackgroundMusicVolume(1.0f);
        EngineFixture::TearDown();
    }
    // Tests pass bare names, but the record holds the resolved path, so expected paths are built
    // from the fixtures folder.
    static std::string full(const std::string& name) { return engine_test::fixturesDir() + "/" + name; }
};

TEST_F(AudioTest, MenuSequenceIsRecordedWithEveryArgument) {
    AudioEngine* audio = AudioEngine::getInstance();
    audio->preloadEffect("click.mp3");
    audio->setBackgroundMusicVolume(1.0f);
    audio->playBackgroundMusic("tune.mp3", true);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    audio->playEffect("click.mp3");
    // Loop, pitch, pan and gain all differ from the defaults and from one another, so a swapped or
    // dropped argument shows in the record.
    audio->playEffect("click.mp3", true, 1.5f, -0.5f, 0.25f);
    audio->pauseBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    audio->resumeBackgroundMusic();
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    audio->stopBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    audio->playBackgroundMusic("tune.mp3", false);  // the music switch turned back on: once

    struct Expected {
        std::string op, path;
        bool loop;
        float pitch, pan, gain;
    };
    // One row per call above, in order; the isBackgroundMusicPlaying queries leave no record.
    // Operations that take no path or sound settings are expected with an empty path and the
    // defaults.
    const std::vector<Expected> expected = {
        {"preload", full("click.mp3"), false, 1.0f, 0.0f, 1.0f},
        {"volume", "", false, 1.0f, 0.0f, 1.0f},
        {"music", full("tune.mp3"), true, 1.0f, 0.0f, 1.0f},
        {"effect", full("click.mp3"), false, 1.0f, 0.0f, 1.0f},
        {"effect", full("click.mp3"), true, 1.5f, -0.5f, 0.25f},
        {"pause", "", false, 1.0f, 0.0f, 1.0f},
        {"resume", "", false, 1.0f, 0.0f, 1.0f},
        {"stop", "", false, 1.0f, 0.0f, 1.0f},
        {"music", full("tune.mp3"), false, 1.0f, 0.0f, 1.0f},
    };
    const std::vector<SoundCall>& calls = backend().getSoundCalls();
    // Must stop the test on a mismatch, because the loop below indexes expected by the length of
    // calls.
    ASSERT_EQ(calls.size(), expected.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].op, expected[i].op);
        EXPECT_EQ(calls[i].path, expected[i].path);
        EXPECT_EQ(calls[i].loop, expected[i].loop);
        EXPECT_EQ(calls[i].pitch, expected[i].pitch);
        EXPECT_EQ(calls[i].pan, expected[i].pan);
        EXPECT_EQ(calls[i].gain, expected[i].gain);
    }
}

TEST_F(AudioTest, VolumeIsKeptInRangeAndMissingSoundsPlayNothing) {
    AudioEngine* audio = AudioEngine::getInstance();
    // Out-of-range values are clamped to 0 to 1: 3.0 reads back as 1.0 and -1.0 as 0.0.
    audio->setBackgroundMusicVolume(3.0f);
    EXPECT_EQ(audio->getBackgroundMusicVolume(), 1.0f);
    audio->setBackgroundMusicVolume(-1.0f);
    EXPECT_EQ(audio->getBackgroundMusicVolume(), 0.0f);
    // Volume changes are recorded too, so they are dropped before checking that missing files add
    // nothing.
    backend().clearSoundCalls();

    audio->playEffect("no-such-sound.mp3");
    audio->playBackgroundMusic("no-such-tune.mp3", true);
    EXPECT_TRUE(backend().getSoundCalls().empty());
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
}

TEST_F(AudioTest, PlayedSoundsAreTraced) {
    std::vector<std::string> records;
    setTraceSink([&](const std::string& ev, const TraceFields& fields) {
        // The first field must hold a string, otherwise std::get throws. An "sfx" event whose
        // first field is "click.mp3" becomes "sfx:click.mp3".
        records.push_back(ev + ":" + std::get<std::string>(fields.at(0).second));
    });
    AudioEngine::getInstance()->playEffect("click.mp3");
    AudioEngine::getInstance()->playBackgroundMusic("tune.mp3", true);
    AudioEngine::getInstance()->stopBackgroundMusic();
    // The sink holds a reference to the local records, so it is removed before that vector goes
    // away.
    setTraceSink({});
    EXPECT_EQ(records, (std::vector<std::string>{"sfx:click.mp3", "music:play", "music:stop"}));
}

}  // namespace
