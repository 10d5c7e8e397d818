// The SDL backend's sound: effects and one music channel through SDL2_mixer.
//
// Effects are decoded once and kept by path; music tunes too, so stopping a
// tune keeps it loaded for the next play. A preload only notes the effect:
// the launch does not wait for decoding. The noted effects are decoded one
// after the other on a thread of their own while the frames run (on the
// game's thread, one a frame, in the web build), and an effect played before
// its turn is decoded there and then. A file marked as music (preloadMusic,
// or any file once played as music) is never decoded as an effect ahead of a
// play, nor is a large file: they would hold megabytes of samples. When no
// sound device can be opened the game carries on in silence (one log line)
// while the music state still follows the calls, so the game sees the same
// answers either way. Internal to the SDL backend.
#pragma once

#include <SDL_mixer.h>

#include <future>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "quiet_alsa.h"

namespace engine {

class SdlAudio {
  public:
    // With followCallsOnly the music state never depends on the mixer's own
    // clock (a tune that plays out), so a headless run repeats exactly.
    explicit SdlAudio(bool followCallsOnly);
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    bool isOpen() const { return m_open; }

    void preloadEffect(const std::string& path);
    void preloadMusic(const std::string& path);
    bool isEffectDecoded(const std::string& path) const {
        auto it = m_effects.find(path);
        return it != m_effects.end() && it->second != nullptr;
    }
    // Once a frame: takes in the effect decoded since the last frame and starts
    // decoding the next noted one, off the game's thread (on it in the web build).
    void decodeNextPreload();
    // Waits for the effect being decoded, if any, and takes it in (tests, the end).
    void finishPreload();
    // Decodes every noted effect now, waiting for each (tests).
    void finishPreloads() {
        do {
            finishPreload();
            decodeNextPreload();
        } while (!m_decodingPath.empty());
    }
    // pan -1 (left) .. 1 (right), gain 0..1; pitch is not supported by the mixer.
    void playEffect(const std::string& path, bool loop, float pan, float gain);
    void playMusic(const std::string& path, bool loop);
    void stopMusic();
    void pauseMusic();
    void resumeMusic();
    void setMusicVolume(float volume);
    // Playing and not paused, as the calls say; a tune that was not looped also
    // counts as ended once the mixer has played it out.
    bool isMusicPlaying() const;

  private:
    void reportUndecodable(const std::string& path);
    Mix_Chunk* effect(const std::string& path);
    Mix_Music* music(const std::string& path);

    // First member: quiet before the audio subsystem starts, until after it has stopped.
    QuietAlsa m_quietAlsa;
    bool m_open = false;
    bool m_followCallsOnly = false;
    std::map<std::string, Mix_Chunk*> m_effects;
    std::map<std::string, Mix_Music*> m_tunes;
    std::set<std::string> m_reportedUndecodable;
    std::set<std::string> m_musicFiles;   // never decoded as effects ahead of a play
    std::vector<std::string> m_preloads;  // noted, not yet decoded, in order
    std::size_t m_nextPreload = 0;
    struct Decode {
        Mix_Chunk* chunk = nullptr;
        std::string error;
    };
    std::string m_decodingPath;  // "" when no decode is running
    std::future<Decode> m_decoding;
    bool m_musicPlaying = false;
    bool m_musicPaused = false;
    bool m_musicLooping = false;
};

}  // namespace engine
