// The headless backend: no window and no sound device, for tests and tools.
//
// Pictures are decoded for their sizes and text is laid out with the real
// fonts, so sizes are the real ones; every frame's draw list and every sound
// call is recorded; the clock is whatever the caller sets. Not a renderer:
// nothing is ever drawn to pixels.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/backend.h"

namespace engine {

struct SoundCall {
    // "preload", "preload-music", "effect", "music", "stop", "pause", "resume", "volume"
    std::string op;
    std::string path;
    bool loop = false;
    float pitch = 1.0f;
    float pan = 0.0f;
    float gain = 1.0f;  // the volume for "volume"
};

class HeadlessBackend : public Backend {
  public:
    HeadlessBackend();
    ~HeadlessBackend() override;
    const char* name() const override { return "headless"; }

    void setWindowTitle(const std::string& title) override { m_title = title; }
    Size getWindowSizeInPixels() const override { return m_windowSize; }
    void setDesignSize(Size size) override { m_designSize = size; }
    void setWindowSizeInPixels(Size size) { m_windowSize = size; }
    const std::string& getWindowTitle() const { return m_title; }

    ImageInfo loadImage(const std::string& fullPath) override;
    ImageInfo renderText(const TextRequest& request) override;
    void releaseTexture(TextureId id) override;
    std::size_t getLiveTextureCount() const;

    void render(const DrawList& list) override;
    void pollInput(std::vector<InputEvent>& events) override;
    // Input handed out by the next pollInput.
    void pushInput(const InputEvent& event) { m_input.push_back(event); }

    void preloadEffect(const std::string& path) override;
    void preloadMusic(const std::string& path) override;
    void playEffect(const std::string& path, bool loop, float pitch, float pan, float gain) override;
    void playMusic(const std::string& path, bool loop) override;
    void stopMusic() override;
    void pauseMusic() override;
    void resumeMusic() override;
    void setMusicVolume(float volume) override;
    bool isMusicPlaying() const override { return m_musicPlaying; }

    double monotonicSeconds() const override { return m_clock; }
    void setClock(double seconds) { m_clock = seconds; }

    bool openUrl(const std::string& address) override;

    // What was recorded.
    const std::vector<SoundCall>& getSoundCalls() const { return m_sounds; }
    void clearSoundCalls() { m_sounds.clear(); }
    const std::vector<std::string>& getOpenedUrls() const { return m_urls; }
    const DrawList& getLastFrame() const { return m_lastFrame; }
    std::size_t getFramesRendered() const { return m_framesRendered; }

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::string m_title;
    Size m_windowSize{768.0f, 1024.0f};
    Size m_designSize{768.0f, 1024.0f};
    std::vector<InputEvent> m_input;
    std::vector<SoundCall> m_sounds;
    std::vector<std::string> m_urls;
    DrawList m_lastFrame;
    std::size_t m_framesRendered = 0;
    bool m_musicPlaying = false;
    bool m_musicPaused = false;
    double m_clock = 0.0;
};

}  // namespace engine
