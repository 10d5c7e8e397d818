#include "sdl_backend.h"

#include <SDL_image.h>

#include <chrono>
#include <optional>
#include <system_error>
#include <thread>

#include "engine/image.h"
#include "engine/log.h"
#include "engine/trace.h"
#include "engine/web.h"
#include "sdl_backend_impl.h"

namespace engine {

namespace {
constexpr Uint32 kSubsystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS;

PixelSize usableArea() {
    SDL_Rect bounds;
    if (SDL_GetDisplayUsableBounds(0, &bounds) != 0 && SDL_GetDisplayBounds(0, &bounds) != 0) {
        return {768, 1024 + kWindowDecorationAllowance};
    }
    return {bounds.w, bounds.h};
}

SDL_Renderer* createRenderer(SDL_Window* window, bool software) {
    if (!software) {
        const Uint32 flags =
            SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE;
        if (SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, flags)) return renderer;
        logInfo("window: no accelerated renderer (%s); drawing in software", SDL_GetError());
    }
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
}
}  // namespace

DecodedPicture decodePicture(const std::string& bytes) {
    DecodedPicture picture;
    SDL_Surface* surface =
        IMG_Load_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), SDL_TRUE);
    if (!surface) {
        picture.error = IMG_GetError();
        return picture;
    }
    // As SDL judges it when it makes the texture: no alpha channel and no colour key.
    picture.opaque = surface->format->Amask == 0 && !SDL_HasColorKey(surface);
    // Pictures with alpha become ARGB8888 textures on every renderer here; in
    // that layout already, making the texture is a plain copy.
    if (!picture.opaque && surface->format->format != SDL_PIXELFORMAT_ARGB8888) {
        if (SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0)) {
            SDL_FreeSurface(surface);
            surface = converted;
        }
    }
    picture.surface = surface;
    return picture;
}

SdlBackend::Impl::~Impl() {
    for (auto& [path, decoding] : prefetches) {
        DecodedPicture picture = decoding.get();
        if (picture.surface) SDL_FreeSurface(picture.surface);
    }
    prefetches.clear();
    while (!prescaled.empty()) dropPrescaled(prescaled.begin()->first.texture);
    while (!keptPixels.empty()) dropPrescaled(keptPixels.begin()->first);
    for (auto& [id, texture] : textures) SDL_DestroyTexture(texture);
    textures.clear();
    text.reset();
    audio.reset();
    closeControllers();
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    if (imageReady) IMG_Quit();
    if (sdlReady) SDL_Quit();
}

PixelSize SdlBackend::Impl::openingSize() const {
    if (options.headless) return {static_cast<int>(design.width), static_cast<int>(design.height)};
    const PixelSize usable = usableArea();
    if (windowSizeFits(options.windowSize, usable)) return options.windowSize;
    return largestPortraitWindow(usable);
}

bool SdlBackend::Impl::openWindow(std::string& error) {
    // Pictures are stretched by the exact fit: smooth them where the renderer can.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // The software renderer's picture goes to the window as it is; by default
    // SDL would push it through an OpenGL texture of its own every frame
    // (three times the processor time under Mesa). Only the software
    // renderer reads this; the environment still overrides it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const PixelSize size = openingSize();
    // Hidden until the renderer is made: an OpenGL renderer may recreate the
    // window, which would otherwise show up as a trip to the background.
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    if (options.fullscreen && !options.headless) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              size.width, size.height, flags);
    if (!window) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(window, kMinimumWindowSize.width, kMinimumWindowSize.height);
    windowedSize = size;
    renderer = createRenderer(window, options.headless);
    if (!renderer) {
        error = std::string("cannot draw in the window: ") + SDL_GetError();
        return false;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) == 0) {
        vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
        softwareRenderer = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    }
    SDL_DisplayMode mode;
    if (SDL_GetWindowDisplayMode(window, &mode) == 0) refreshRate = mode.refresh_rate;
    // Flat quads (colour layers, the fade through black) blend like pictures.
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_WINDOWEVENT);
    SDL_ShowWindow(window);
    return true;
}

Size SdlBackend::Impl::windowSizeInPoints() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

std::unique_ptr<SdlBackend> SdlBackend::create(const SdlBackendOptions& options, std::string& error) {
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    const Uint32 subsystems = options.headless ? kSubsystems : kSubsystems | SDL_INIT_GAMECONTROLLER;
    if (SDL_Init(subsystems) != 0) {
        error = std::string("cannot start the video system: ") + SDL_GetError();
        return nullptr;
    }
    impl->sdlReady = true;
    impl->imageReady = (IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG) & IMG_INIT_PNG) != 0;
    if (!impl->imageReady) logError("pictures: cannot start the PNG decoder: %s", IMG_GetError());
    if (!impl->openWindow(error)) return nullptr;
    impl->text = std::make_unique<SdlText>();
    impl->audio = std::make_unique<SdlAudio>(options.headless);
    impl->clockStart = SDL_GetPerformanceCounter();
    impl->clockFrequency = static_cast<double>(SDL_GetPerformanceFrequency());
    return std::unique_ptr<SdlBackend>(new SdlBackend(std::move(impl)));
}

SdlBackend::SdlBackend(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

SdlBackend::~SdlBackend() = default;

void SdlBackend::setWindowTitle(const std::string& title) {
    m_impl->options.title = title;
    SDL_SetWindowTitle(m_impl->window, title.c_str());
}

Size SdlBackend::getWindowSizeInPixels() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(m_impl->renderer, &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

void SdlBackend::setDesignSize(Size designSize) {
    m_impl->design = designSize;
}

void SdlBackend::prefetchImage(const std::string& fullPath) {
#ifndef __EMSCRIPTEN__  // the web build has no threads: it decodes when the picture is loaded
    if (m_impl->prefetches.count(fullPath) != 0) return;
    // Read and vetted here, where its log line belongs; only the decode goes to the thread.
    std::optional<std::string> bytes = readPictureFile(fullPath);
    if (!bytes) {
        std::promise<DecodedPicture> refused;
        refused.set_value({nullptr, false, {}, true});
        m_impl->prefetches.emplace(fullPath, refused.get_future());
        return;
    }
    try {
        m_impl->prefetches.emplace(fullPath, std::async(std::launch::async, [data = std::move(*bytes)] {
                                       return decodePicture(data);
                                   }));
    } catch (const std::system_error&) {
        // No thread to spare: the picture is decoded when it is loaded.
    }
#else
    (void)fullPath;
#endif
}

bool SdlBackend::isImageDecoded(const std::string& fullPath) const {
    auto it = m_impl->prefetches.find(fullPath);
    return it == m_impl->prefetches.end() ||
           it->second.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

ImageInfo SdlBackend::loadImage(const std::string& fullPath) {
    DecodedPicture picture;
    if (auto it = m_impl->prefetches.find(fullPath); it != m_impl->prefetches.end()) {
        picture = it->second.get();
        m_impl->prefetches.erase(it);
    } else {
        // Read and vetted (its size checked) before anything is decoded.
        const std::optional<std::string> bytes = readPictureFile(fullPath);
        if (!bytes) return {};
        picture = decodePicture(*bytes);
    }
    SDL_Surface* surface = picture.surface;
    if (!surface) {
        if (!picture.reported)
            logError("pictures: cannot decode %s: %s", fullPath.c_str(), picture.error.c_str());
        return {};
    }
    SDL_Texture* texture = SDL_CreateTextureFromSurface(m_impl->renderer, surface);
    const int width = surface->w, height = surface->h;
    const bool opaque = picture.opaque;
    if (texture && m_impl->keepsPixelsOf(surface)) {
        m_impl->keptPixels.emplace(texture, surface);
        m_impl->prescaleAhead(texture, width, height);
    } else {
        SDL_FreeSurface(surface);
    }
    if (!texture) {
        logError("pictures: cannot make a texture of %s: %s", fullPath.c_str(), SDL_GetError());
        return {};
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    if (opaque) m_impl->opaqueTextures.insert(texture);
    const TextureId id = m_impl->nextTexture++;
    m_impl->textures.emplace(id, texture);
    return {id, width, height};
}

ImageInfo SdlBackend::renderText(const TextRequest& request) {
    PixelSize size;
    SDL_Surface* surface = m_impl->text->render(request, size);
    if (!surface) return {kNoTexture, size.width, size.height};
    SDL_Texture* texture = SDL_CreateTextureFromSurface(m_impl->renderer, surface);
    SDL_FreeSurface(surface);
    if (!texture) {
        logError("text: cannot make a texture: %s", SDL_GetError());
        return {kNoTexture, size.width, size.height};
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    const TextureId id = m_impl->nextTexture++;
    m_impl->textures.emplace(id, texture);
    return {id, size.width, size.height};
}

void SdlBackend::releaseTexture(TextureId id) {
    auto it = m_impl->textures.find(id);
    if (it == m_impl->textures.end()) return;
    m_impl->opaqueTextures.erase(it->second);
    m_impl->dropPrescaled(it->second);
    SDL_DestroyTexture(it->second);
    m_impl->textures.erase(it);
}

void SdlBackend::preloadEffect(const std::string& path) {
    m_impl->audio->preloadEffect(path);
}

void SdlBackend::preloadMusic(const std::string& path) {
    m_impl->audio->preloadMusic(path);
}

void SdlBackend::finishScaledCopies() {
    for (auto& [source, scaled] : m_impl->prescaled) {
        if (scaled.scaling.valid()) scaled.scaling.wait();
    }
}

void SdlBackend::setWholePixelCopies(bool on) {
    m_impl->wholePixelCopies = on;
}

std::size_t SdlBackend::getPrescaledCount() const {
    std::size_t count = 0;
    for (const auto& [source, scaled] : m_impl->prescaled) count += scaled.copy ? 1 : 0;
    return count;
}

void SdlBackend::finishSoundPreloads() {
    m_impl->audio->finishPreloads();
}

bool SdlBackend::isEffectDecoded(const std::string& path) const {
    return m_impl->audio->isEffectDecoded(path);
}

void SdlBackend::playEffect(const std::string& path, bool loop, float /*pitch*/, float pan, float gain) {
    // The mixer cannot change pitch; every effect of the game plays at 1.0 anyway.
    m_impl->audio->playEffect(path, loop, pan, gain);
}

void SdlBackend::playMusic(const std::string& path, bool loop) {
    m_impl->audio->playMusic(path, loop);
}

void SdlBackend::stopMusic() {
    m_impl->audio->stopMusic();
}

void SdlBackend::pauseMusic() {
    m_impl->audio->pauseMusic();
}

void SdlBackend::resumeMusic() {
    m_impl->audio->resumeMusic();
}

void SdlBackend::setMusicVolume(float volume) {
    m_impl->audio->setMusicVolume(volume);
}

bool SdlBackend::isMusicPlaying() const {
    return m_impl->audio->isMusicPlaying();
}

double SdlBackend::monotonicSeconds() const {
    return static_cast<double>(SDL_GetPerformanceCounter() - m_impl->clockStart) / m_impl->clockFrequency;
}

bool SdlBackend::openUrl(const std::string& address) {
    if (m_impl->options.headless) {
        // A scripted run records the request (the trace has it) but starts no browser.
        logInfo("web: not opening %s in a headless run", address.c_str());
        return isAcceptableWebAddress(address);
    }
#ifdef __EMSCRIPTEN__
    // In a page the address opens in a new tab of the same browser.
    if (!isAcceptableWebAddress(address)) return openUrlInSystemBrowser(address);  // logs the refusal
    const bool ok = SDL_OpenURL(address.c_str()) == 0;
    if (!ok) logWarning("web: cannot open %s: %s", address.c_str(), SDL_GetError());
    if (isTracing()) trace("open_url", {{"url", address}, {"ok", ok}});
    return ok;
#else
    return openUrlInSystemBrowser(address);
#endif
}

bool SdlBackend::Impl::isFullscreen() const {
    return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
}

void SdlBackend::Impl::toggleFullscreen() {
    if (options.headless) return;
    const bool leaving = isFullscreen();
    const Uint32 flags = leaving ? 0u : static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (SDL_SetWindowFullscreen(window, flags) != 0) {
        logWarning("window: %s", SDL_GetError());
        return;
    }
    // Not every window manager (or none at all) gives the old size back.
    if (leaving) SDL_SetWindowSize(window, windowedSize.width, windowedSize.height);
}

void SdlBackend::toggleFullscreen() {
    m_impl->toggleFullscreen();
}

void SdlBackend::Impl::toggleLetterbox() {
    options.fit = options.fit == FitMode::Letterbox ? FitMode::Exact : FitMode::Letterbox;
    logInfo("window: %s fit", fitModeName(options.fit));
}

void SdlBackend::setFitMode(FitMode mode) {
    if (mode != m_impl->options.fit) m_impl->redrawWanted = true;
    m_impl->options.fit = mode;
}

FitMode SdlBackend::getFitMode() const {
    return m_impl->options.fit;
}

bool SdlBackend::isFullscreen() const {
    return m_impl->isFullscreen();
}

PixelSize SdlBackend::getWindowedSize() const {
    return m_impl->windowedSize;
}

bool SdlBackend::hasVsync() const {
    return m_impl->vsync;
}

int SdlBackend::getRefreshRate() const {
    return m_impl->refreshRate;
}

void SdlBackend::sleepSeconds(double seconds) const {
#ifdef __EMSCRIPTEN__
    (void)seconds;
    return;
#endif
    if (seconds <= 0.0) return;
    // To the microsecond: SDL_Delay's whole milliseconds made frames up to
    // half a millisecond late (16.9 ms apart on average instead of 16.7).
    // The last two milliseconds are waited out awake. On a virtual machine
    // (or a busy one) one sleep in a few thousand ends 2 to 4 ms late, and a
    // frame 20 ms after the last is one a 60 Hz display shows twice. The
    // wait spins: a yield hands the core to whatever else is ready, for a
    // slice of several milliseconds. It costs up to 2 ms of a core a drawn
    // frame, only where the present does not wait for the display.
    using Clock = std::chrono::steady_clock;
    constexpr double kAwakeSeconds = 0.002;
    const Clock::time_point until =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    if (seconds > kAwakeSeconds)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds - kAwakeSeconds));
    while (Clock::now() < until) {
    }
}

void SdlBackend::waitForInput(double seconds) const {
#ifdef __EMSCRIPTEN__
    (void)seconds;
    return;
#endif
    if (seconds <= 0.0) return;
    // A null event only looks: what arrived stays queued for pollInput.
    SDL_WaitEventTimeout(nullptr, static_cast<int>(seconds * 1000.0 + 0.5));
}

}  // namespace engine
