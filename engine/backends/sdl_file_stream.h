// Reading streams for the SDL libraries (sound and font decoders), shared by
// both backends. Internal to the backends.
#pragma once

#include <SDL.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/files.h"

namespace engine {

// A stream over a regular file, opened without blocking, so a FIFO named like
// a sound or a font cannot hang the game; null, with SDL's error set to the
// reason, for anything else. Closing the stream closes the file.
inline SDL_RWops* openRegularFileStream(const std::string& path) {
    std::string reason;
    const int fd = FileUtils::openRegularFile(path, reason);
    if (fd < 0) {
        SDL_SetError("%s", reason.c_str());
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        SDL_SetError("%s", std::strerror(errno));
        ::close(fd);
        return nullptr;
    }
    SDL_RWops* stream = SDL_RWFromFP(file, SDL_TRUE);
    if (!stream) std::fclose(file);
    return stream;
}

}  // namespace engine
