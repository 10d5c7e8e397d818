/*
 * Plays effects and background music by turning file names into full paths and handing them to the
 * director's backend. Calls that change what is heard make a trace record first if a trace is
 * running; preloads make none. A missing file or an absent backend then ends the call with nothing
 * played. The only state kept here is the music volume.
 */
#include "engine/audio.h"

#include <algorithm>

#include "engine/director.h"
#include "engine/files.h"
#include "engine/trace.h"

namespace engine {

// Records are built only when a sink will read them: an effect played with
// no trace running allocates nothing for it.
namespace {
// Asked for anew at each use, because the director's backend can be replaced or reset to null
// between calls.
Backend* backend() {
    return Director::getInstance()->getBackend();
}

// Full path of a sound, or "" when missing (the file utilities log it).
std::string soundPath(const std::string& filename) {
    return FileUtils::getInstance()->fullPathForFilename(filename);
}
}  // namespace

AudioEngine* AudioEngine::getInstance() {
    // Allocated once and never deleted, so it can still be reached during static destruction.
    static AudioEngine* audio = new AudioEngine();
    return audio;
}

void AudioEngine::preloadEffect(const std::string& filename) {
    const std::string path = soundPath(filename);
    if (!path.empty() && backend()) backend()->preloadEffect(path);
}

void AudioEngine::playEffect(const std::string& filename, bool loop, float pitch, float pan, float gain) {
    // Records the name as it was asked for, before the lookup, so a missing sound still shows in
    // the trace.
    if (isTracing()) trace("sfx", {{"file", filename}, {"loop", loop}});
    const std::string path = soundPath(filename);
    if (!path.empty() && backend()) backend()->playEffect(path, loop, pitch, pan, gain);
}

void AudioEngine::preloadBackgroundMusic(const std::string& filename) {
    const std::string path = soundPath(filename);
    if (!path.empty() && backend()) backend()->preloadMusic(path);
}

void AudioEngine::playBackgroundMusic(const std::string& filename, bool loop) {
    if (isTracing()) trace("music", {{"op", std::string("play")}, {"file", filename}, {"loop", loop}});
    const std::string path = soundPath(filename);
    if (!path.empty() && backend()) backend()->playMusic(path, loop);
}

void AudioEngine::stopBackgroundMusic() {
    if (isTracing()) trace("music", {{"op", std::string("stop")}});
    if (backend()) backend()->stopMusic();
}

void AudioEngine::pauseBackgroundMusic() {
    if (isTracing()) trace("music", {{"op", std::string("pause")}});
    if (backend()) backend()->pauseMusic();
}

void AudioEngine::resumeBackgroundMusic() {
    if (isTracing()) trace("music", {{"op", std::string("resume")}});
    if (backend()) backend()->resumeMusic();
}

void AudioEngine::setBackgroundMusicVolume(float volume) {
    // Held between 0 and 1: 1.5 becomes 1 and -0.2 becomes 0. The trace and the backend both get
    // this stored value, not the argument.
    m_musicVolume = std::clamp(volume, 0.0f, 1.0f);
    if (isTracing())
        trace("music", {{"op", std::string("volume")}, {"value", static_cast<double>(m_musicVolume)}});
    if (backend()) backend()->setMusicVolume(m_musicVolume);
}

bool AudioEngine::isBackgroundMusicPlaying() const {
    // Without a backend the answer is false, and the second call is not made.
    return backend() && backend()->isMusicPlaying();
}

}  // namespace engine
