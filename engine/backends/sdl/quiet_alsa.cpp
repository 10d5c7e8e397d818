#include "quiet_alsa.h"

#include <dlfcn.h>

namespace engine {

namespace {
// The soname SDL itself loads.
[[maybe_unused]] constexpr const char* kAlsaLibrary = "libasound.so.2";

[[maybe_unused]] void dropAlsaLine(const char*, int, const char*, int, const char*, ...) {}
}  // namespace

QuietAlsa::QuietAlsa() {
#ifndef __EMSCRIPTEN__  // a page has no ALSA and loads no libraries at run time
    m_library = ::dlopen(kAlsaLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!m_library) return;
    void* symbol = ::dlsym(m_library, "snd_lib_error_set_handler");
    if (!symbol) return;
    m_setHandler = reinterpret_cast<SetErrorHandler>(symbol);
    m_setHandler(dropAlsaLine);
#endif
}

QuietAlsa::~QuietAlsa() {
    // A null handler is alsa-lib's own again (the lines go to standard error).
    if (m_setHandler) m_setHandler(nullptr);
    if (m_library) ::dlclose(m_library);
}

}  // namespace engine
