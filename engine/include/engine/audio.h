// The audio engine: sound effects and one background-music channel.
//
// File names are asset names, resolved through the file utilities. Effects
// play once or loop with pitch, pan and gain; the music channel plays one tune,
// and stopping it keeps its data loaded. Every call is handed to the backend
// (the headless one records it) and reported as a trace record. Not a mixer:
// whether a setting allows a sound is the caller's decision.
#pragma once

#include <string>

namespace engine {

class AudioEngine {
  public:
    static AudioEngine* getInstance();

    void preloadEffect(const std::string& filename);
    void playEffect(const std::string& filename, bool loop = false, float pitch = 1.0f, float pan = 0.0f,
                    float gain = 1.0f);
    // Marks a tune as music: it is opened for streaming on its first play and
    // never decoded whole as an effect ahead of one, even if preloaded as one.
    void preloadBackgroundMusic(const std::string& filename);
    void playBackgroundMusic(const std::string& filename, bool loop = false);
    // Stops the music; its data stays loaded for the next play.
    void stopBackgroundMusic();
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void setBackgroundMusicVolume(float volume);
    float getBackgroundMusicVolume() const { return m_musicVolume; }
    bool isBackgroundMusicPlaying() const;

  private:
    AudioEngine() = default;
    float m_musicVolume = 1.0f;
};

}  // namespace engine
