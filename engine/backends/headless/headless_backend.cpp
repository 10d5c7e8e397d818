/*
 * Stands in for a real display and sound device by measuring, recording and keeping simple state.
 * Pictures and text are decoded or laid out only to learn their sizes, and each result gets an id
 * from one shared counter that stays live until releaseTexture. Draw lists, sound calls and
 * addresses are stored for the caller to inspect, while pushed input waits for the next poll.
 * Whether music plays follows from the calls alone.
 */
#include "headless_backend.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <map>
#include <optional>
#include <set>
#include <utility>

#include "../sdl_file_stream.h"
#include "engine/image.h"
#include "engine/log.h"

namespace engine {

namespace {
const char* const kDefaultFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
};
}  // namespace

// Keeps the SDL_ttf types out of the header, together with the ids and the open fonts.
struct HeadlessBackend::Impl {
    // Ids count up and are not handed out again after a release, so a stale id cannot match a
    // newer texture.
    TextureId nextId = 1;
    std::set<TextureId> live;
    std::map<std::pair<std::string, int>, TTF_Font*> fonts;
    bool ttfReady = false;

    // Returns a cached font, opening it on first use. An empty path means the first default font
    // that can be opened; the result is null when text layout is unavailable or the font fails to
    // open.
    TTF_Font* font(const std::string& path, float size) {
        if (!ttfReady) return nullptr;
        std::string file = path;
        if (file.empty()) {
            for (const char* candidate : kDefaultFonts) {
                if (SDL_RWops* probe = SDL_RWFromFile(candidate, "rb")) {
                    SDL_RWclose(probe);
                    file = candidate;
                    break;
                }
            }
        }
        // Rounds to whole points with a minimum of 1: 17.5 becomes 18 and 0.4 becomes 1. Sizes
        // that round alike share one cache entry.
        const int points = size < 1.0f ? 1 : static_cast<int>(size + 0.5f);
        const auto key = std::make_pair(file, points);
        if (auto it = fonts.find(key); it != fonts.end()) return it->second;
        SDL_RWops* stream = file.empty() ? nullptr : openRegularFileStream(file);
        // SDL_TRUE hands the stream to the font, which reads glyphs from it later and closes it in
        // TTF_CloseFont.
        TTF_Font* opened = stream ? TTF_OpenFontRW(stream, SDL_TRUE, points) : nullptr;
        if (!opened) logError("cannot open font %s: %s", file.c_str(), TTF_GetError());
        // A failure is stored as null too, so the same file and size is neither retried nor logged
        // again.
        fonts.emplace(key, opened);
        return opened;
    }

    TextureId add() {
        const TextureId id = nextId++;
        live.insert(id);
        return id;
    }
};

HeadlessBackend::HeadlessBackend() : m_impl(std::make_unique<Impl>()) {
    m_impl->ttfReady = TTF_Init() == 0;
    if (!m_impl->ttfReady) logError("text layout unavailable: %s", TTF_GetError());
}

HeadlessBackend::~HeadlessBackend() {
    // Fonts have to be closed while SDL_ttf is still running, so this comes before TTF_Quit.
    for (auto& [key, font] : m_impl->fonts) {
        if (font) TTF_CloseFont(font);
    }
    if (m_impl->ttfReady) TTF_Quit();
}

ImageInfo HeadlessBackend::loadImage(const std::string& fullPath) {
    // Read and vetted (its size checked) before anything is decoded.
    const std::optional<std::string> bytes = readPictureFile(fullPath);
    if (!bytes) return {};
    // The stream reads straight from bytes without copying, so bytes must outlive the decoding.
    SDL_Surface* surface =
        IMG_Load_RW(SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size())), SDL_TRUE);
    if (!surface) {
        logError("cannot decode %s: %s", fullPath.c_str(), IMG_GetError());
        return {};
    }
    ImageInfo info{m_impl->add(), surface->w, surface->h};
    SDL_FreeSurface(surface);
    return info;
}

ImageInfo HeadlessBackend::renderText(const TextRequest& request) {
    int w = 0, h = 0;
    if (TTF_Font* font = m_impl->font(request.fontPath, request.fontSize)) {
        // Empty text has no width but still takes the height of one line.
        if (request.text.empty()) {
            h = TTF_FontLineSkip(font);
        } else {
            // A wrap width of 0 breaks lines only at newlines.
            const Uint32 wrap = request.boxWidth > 0.0f ? static_cast<Uint32>(request.boxWidth) : 0u;
            if (SDL_Surface* s =
                    TTF_RenderUTF8_Blended_Wrapped(font, request.text.c_str(), {255, 255, 255, 255}, wrap)) {
                w = s->w;
                h = s->h;
                SDL_FreeSurface(s);
            }
        }
    }
    // A positive box side replaces the measured one: a 200 by 0 box gives width 200 and the height
    // of the wrapped text. Without a font, an unboxed side stays 0, yet an id is still issued and
    // needs releasing.
    if (request.boxWidth > 0.0f) w = static_cast<int>(request.boxWidth);
    if (request.boxHeight > 0.0f) h = static_cast<int>(request.boxHeight);
    return {m_impl->add(), w, h};
}

void HeadlessBackend::releaseTexture(TextureId id) {
    m_impl->live.erase(id);
}

std::size_t HeadlessBackend::getLiveTextureCount() const {
    return m_impl->live.size();
}

void HeadlessBackend::render(const DrawList& list) {
    m_lastFrame = list;
    ++m_framesRendered;
}

void HeadlessBackend::pollInput(std::vector<InputEvent>& events) {
    // Events go after whatever the caller's list already holds, and the queue is then emptied so
    // that none is delivered twice.
    events.insert(events.end(), m_input.begin(), m_input.end());
    m_input.clear();
}

void HeadlessBackend::preloadEffect(const std::string& path) {
    m_sounds.push_back({"preload", path});
}

void HeadlessBackend::preloadMusic(const std::string& path) {
    m_sounds.push_back({"preload-music", path});
}

void HeadlessBackend::playEffect(const std::string& path, bool loop, float pitch, float pan, float gain) {
    m_sounds.push_back({"effect", path, loop, pitch, pan, gain});
}

void HeadlessBackend::playMusic(const std::string& path, bool loop) {
    m_sounds.push_back({"music", path, loop});
    // No tune runs to its end here: even an unlooped one counts as playing until it is stopped or
    // paused.
    m_musicPlaying = true;
    m_musicPaused = false;
}

void HeadlessBackend::stopMusic() {
    m_sounds.push_back({"stop", ""});
    m_musicPlaying = false;
    m_musicPaused = false;
}

void HeadlessBackend::pauseMusic() {
    m_sounds.push_back({"pause", ""});
    // Pausing silence is recorded but leaves the paused flag alone, so a later resume cannot start
    // music that was not playing.
    if (m_musicPlaying) {
        m_musicPlaying = false;
        m_musicPaused = true;
    }
}

void HeadlessBackend::resumeMusic() {
    m_sounds.push_back({"resume", ""});
    if (m_musicPaused) {
        m_musicPlaying = true;
        m_musicPaused = false;
    }
}

void HeadlessBackend::setMusicVolume(float volume) {
    SoundCall call{"volume", ""};
    // The volume is kept as given, without clamping.
    call.gain = volume;
    m_sounds.push_back(call);
}

bool HeadlessBackend::openUrl(const std::string& address) {
    m_urls.push_back(address);
    // Reports success although nothing is opened; the address is only recorded.
    return true;
}

}  // namespace engine
