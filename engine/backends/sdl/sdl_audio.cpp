#include "sdl_audio.h"

#include <SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <system_error>

#include "../sdl_file_stream.h"
#include "engine/log.h"

namespace engine {

namespace {
constexpr int kFrequency = 44100;
constexpr int kChannels = 2;
// Sample frames per mixing buffer: about 23 ms at 44.1 kHz.
constexpr int kBufferSamples = 1024;
// Larger files are decoded on their first play as an effect, not while the
// first frames run: decoding them takes longer than a frame.
constexpr long kLargestEarlyDecodeBytes = 256L * 1024L;
// Enough voices for a burst of pickups over the music.
constexpr int kEffectVoices = 16;

Uint8 panVolume(float side) {
    return static_cast<Uint8>(std::clamp(side, 0.0f, 1.0f) * 255.0f + 0.5f);
}
}  // namespace

SdlAudio::SdlAudio(bool followCallsOnly) : m_followCallsOnly(followCallsOnly) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        logWarning("sound: no audio device (%s); carrying on in silence", SDL_GetError());
        return;
    }
    Mix_Init(MIX_INIT_MP3);
    if (Mix_OpenAudio(kFrequency, MIX_DEFAULT_FORMAT, kChannels, kBufferSamples) != 0) {
        logWarning("sound: cannot open the mixer (%s); carrying on in silence", Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    Mix_AllocateChannels(kEffectVoices);
    m_open = true;
}

SdlAudio::~SdlAudio() {
    if (!m_open) return;
    finishPreload();
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    for (auto& [path, chunk] : m_effects) {
        if (chunk) Mix_FreeChunk(chunk);
    }
    for (auto& [path, tune] : m_tunes) {
        if (tune) Mix_FreeMusic(tune);
    }
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Once per file, though a tune may be tried both as an effect and as music.
void SdlAudio::reportUndecodable(const std::string& path) {
    if (m_reportedUndecodable.insert(path).second) {
        logError("sound: cannot decode %s: %s", path.c_str(), Mix_GetError());
    }
}

Mix_Chunk* SdlAudio::effect(const std::string& path) {
    if (path == m_decodingPath) finishPreload();  // played before its decode was done
    if (auto it = m_effects.find(path); it != m_effects.end()) return it->second;
    SDL_RWops* stream = openRegularFileStream(path);
    Mix_Chunk* chunk = stream ? Mix_LoadWAV_RW(stream, SDL_TRUE) : nullptr;
    if (!chunk) reportUndecodable(path);
    // A file that failed once is not decoded again every time it is played.
    m_effects.emplace(path, chunk);
    return chunk;
}

Mix_Music* SdlAudio::music(const std::string& path) {
    if (auto it = m_tunes.find(path); it != m_tunes.end()) return it->second;
    // The tune keeps reading its stream while it plays and closes it when freed.
    SDL_RWops* stream = openRegularFileStream(path);
    Mix_Music* tune = stream ? Mix_LoadMUS_RW(stream, SDL_TRUE) : nullptr;
    if (!tune) reportUndecodable(path);
    m_tunes.emplace(path, tune);
    return tune;
}

void SdlAudio::preloadEffect(const std::string& path) {
    if (m_open && m_effects.find(path) == m_effects.end()) m_preloads.push_back(path);
}

void SdlAudio::preloadMusic(const std::string& path) {
    m_musicFiles.insert(path);
}

void SdlAudio::finishPreload() {
    if (m_decodingPath.empty()) return;
    Decode done = m_decoding.get();
    const std::string path = std::move(m_decodingPath);
    m_decodingPath.clear();
    if (!done.chunk && m_reportedUndecodable.insert(path).second) {
        logError("sound: cannot decode %s: %s", path.c_str(), done.error.c_str());
    }
    m_effects.emplace(path, done.chunk);
}

void SdlAudio::decodeNextPreload() {
    if (!m_decodingPath.empty()) {
        if (m_decoding.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        finishPreload();
    }
    while (m_nextPreload < m_preloads.size()) {
        const std::string& path = m_preloads[m_nextPreload++];
        if (m_effects.find(path) != m_effects.end()) continue;  // played meanwhile
        if (m_musicFiles.count(path) != 0) continue;
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && info.st_size > kLargestEarlyDecodeBytes) continue;
#ifndef __EMSCRIPTEN__
        try {
            m_decoding = std::async(std::launch::async, [path] {
                Decode decoded;
                decoded.chunk = Mix_LoadWAV(path.c_str());
                if (!decoded.chunk) decoded.error = Mix_GetError();
                return decoded;
            });
            m_decodingPath = path;
            break;
        } catch (const std::system_error&) {
            // No thread to spare: decoded here instead.
        }
#endif
        effect(path);
        break;
    }
    if (m_nextPreload == m_preloads.size() && !m_preloads.empty() && m_decodingPath.empty()) {
        m_preloads.clear();
        m_preloads.shrink_to_fit();
        m_nextPreload = 0;
    }
}

void SdlAudio::playEffect(const std::string& path, bool loop, float pan, float gain) {
    if (!m_open) return;
    Mix_Chunk* chunk = effect(path);
    if (!chunk) return;
    const int channel = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    if (channel < 0) return;  // every voice busy: this effect is dropped
    // Gain and pan belong to this play, so they go on the voice, not on the
    // chunk, which other plays of the same effect share.
    Mix_Volume(channel, static_cast<int>(std::clamp(gain, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f));
    const float p = std::clamp(pan, -1.0f, 1.0f);
    Mix_SetPanning(channel, panVolume(1.0f - p), panVolume(1.0f + p));
}

void SdlAudio::playMusic(const std::string& path, bool loop) {
    m_musicFiles.insert(path);
    m_musicPlaying = true;
    m_musicPaused = false;
    m_musicLooping = loop;
    if (!m_open) return;
    if (Mix_Music* tune = music(path)) Mix_PlayMusic(tune, loop ? -1 : 1);
}

void SdlAudio::stopMusic() {
    m_musicPlaying = false;
    m_musicPaused = false;
    if (m_open) Mix_HaltMusic();
}

void SdlAudio::pauseMusic() {
    if (m_musicPlaying) {
        m_musicPlaying = false;
        m_musicPaused = true;
    }
    if (m_open) Mix_PauseMusic();
}

void SdlAudio::resumeMusic() {
    if (m_musicPaused) {
        m_musicPlaying = true;
        m_musicPaused = false;
    }
    if (m_open) Mix_ResumeMusic();
}

void SdlAudio::setMusicVolume(float volume) {
    if (m_open) Mix_VolumeMusic(static_cast<int>(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f));
}

bool SdlAudio::isMusicPlaying() const {
    if (!m_musicPlaying) return false;
    if (m_open && !m_musicLooping && !m_followCallsOnly) return Mix_PlayingMusic() != 0;
    return true;
}

}  // namespace engine
