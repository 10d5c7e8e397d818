// The SDL backend: a real window, real drawing, real sound and real input.
//
// One resizable window titled with the view name, opening at the largest 3:4
// size that fits the screen (or at a size the caller remembers). The design
// area is stretched over the window on each axis (exact fit), or, with the
// letterbox fit, scaled to the largest 3:4 picture that fits, centred between
// black bars; touches and clicks map back through the same fit. Every frame's
// quads go to SDL_RenderGeometry, one call per run of quads that share a
// texture. Input becomes the engine's: the mouse and touch screens are
// touches (a mouse drag moves the touch), Escape and a controller's B button
// are the back key, Space and a controller's A button are the Space key (the
// game's tap while a level is played, and a press of the focused button on
// the other screens), Enter is Enter, the arrows, a controller's d-pad and
// left stick are the arrow keys, Tab and Shift+Tab are Tab and BackTab (the
// keyboard focus's keys, focus.h). Closing the window quits, minimising or
// hiding it sends the application to the background, and losing the
// keyboard focus is reported as FocusLost. F11 and Alt+Enter toggle
// fullscreen, F10 the letterbox; neither is passed on.
//
// Headless, it uses the software renderer and draws nothing to its window
// (which the dummy video driver never shows); screenshots still render the
// frame at design size, so they work with no display at all. This header is
// free of SDL: the desktop program and tests include it as they are.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/backend.h"
#include "sdl_fit.h"

namespace engine {

struct SdlBackendOptions {
    std::string title = "Wobbity";
    bool fullscreen = false;
    // Software renderer, no drawing to the window, a fixed-size window, sound
    // and input state independent of the wall clock, no browser.
    bool headless = false;
    // The windowed size to open at; {0, 0} (or a size that no longer fits the
    // screen) opens at the largest 3:4 size that fits.
    PixelSize windowSize;
    // Exact fit stretches the design area over the window; letterbox keeps its shape.
    FitMode fit = FitMode::Exact;
};

class SdlBackend : public Backend {
  public:
    // Null, with the reason in `error`, when SDL has no video device.
    static std::unique_ptr<SdlBackend> create(const SdlBackendOptions& options, std::string& error);
    ~SdlBackend() override;
    const char* name() const override { return "sdl"; }

    void setWindowTitle(const std::string& title) override;
    // The drawable size in pixels (larger than the window on high-density screens).
    Size getWindowSizeInPixels() const override;
    void setDesignSize(Size designSize) override;

    ImageInfo loadImage(const std::string& fullPath) override;
    // Decodes on a thread of its own (none in the web build).
    void prefetchImage(const std::string& fullPath) override;
    bool isImageDecoded(const std::string& fullPath) const override;
    ImageInfo renderText(const TextRequest& request) override;
    void releaseTexture(TextureId id) override;

    void render(const DrawList& list) override;
    // The frame's chores without drawing: the window keeps its last picture.
    void skipRender() override;
    bool takeRedrawRequest() override;
    void pollInput(std::vector<InputEvent>& events) override;

    void preloadEffect(const std::string& path) override;
    void preloadMusic(const std::string& path) override;
    // Whether the sound is held decoded as an effect (tests: tunes never are ahead of a play).
    bool isEffectDecoded(const std::string& path) const;
    // Waits until every preloaded effect is decoded (tests).
    void finishSoundPreloads();
    // Pictures held as copies at the size they are drawn at (software renderer; tests).
    std::size_t getPrescaledCount() const;
    // Waits until the copies being scaled off the game's thread are ready; the
    // next draw takes them (tests).
    void finishScaledCopies();
    // On (the default), the software renderer takes an edge of a picture that
    // float rounding left within a 256th of a pixel of a whole pixel as on it,
    // and copies an unturned, unmirrored picture with SDL_RenderCopyF. Off,
    // every copy goes to SDL_RenderCopyExF as computed: the path tests and
    // benchmarks compare against.
    void setWholePixelCopies(bool on);
    void playEffect(const std::string& path, bool loop, float pitch, float pan, float gain) override;
    void playMusic(const std::string& path, bool loop) override;
    void stopMusic() override;
    void pauseMusic() override;
    void resumeMusic() override;
    void setMusicVolume(float volume) override;
    bool isMusicPlaying() const override;

    double monotonicSeconds() const override;
    bool openUrl(const std::string& address) override;

    // Renders the draw list at width x height (the design size by default),
    // whatever the window's size, and saves it as a PNG. False, with the
    // reason in `error`, when it cannot.
    bool saveScreenshot(const DrawList& list, const std::string& pngPath, std::string& error,
                        PixelSize size = {768, 1024});

    // What the window shows now, as rows of RGB bytes at its size in pixels
    // (tests: a frame that is not drawn leaves it as it was). False when the
    // renderer cannot read it back.
    bool readWindowPixels(std::vector<std::uint8_t>& rgb, PixelSize& size) const;

    // Calls into SDL's renderer that drew the last frame (or screenshot).
    int getLastDrawCallCount() const;

    void toggleFullscreen();
    bool isFullscreen() const;
    // F10 switches between the two; the choice is worth remembering.
    void setFitMode(FitMode mode);
    FitMode getFitMode() const;
    // The window's size when last not fullscreen (what is worth remembering).
    PixelSize getWindowedSize() const;
    // True when presenting waits for the display's refresh; then refreshRate
    // is the display's rate in Hz (0 when unknown).
    bool hasVsync() const;
    int getRefreshRate() const;
    // Sleeps, the last two milliseconds awake (the desktop loop's pacing when
    // there is no usable vsync). In a browser the animation frames pace the
    // loop and this does nothing.
    void sleepSeconds(double seconds) const;
    // Sleeps until input (or any window event) arrives, or for at most that
    // long; the event stays queued for pollInput. Does nothing in a browser.
    void waitForInput(double seconds) const;

    // The frame loop: calls frame() once a frame until it returns false. On
    // the desktop a plain loop that returns when frame() says stop; in a
    // browser the page's animation frames call frame() and this returns at
    // once, so frame() must stay callable until it has returned false.
    void runLoop(std::function<bool()> frame);

  private:
    struct Impl;
    explicit SdlBackend(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace engine
