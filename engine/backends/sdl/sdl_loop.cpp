// The frame loop, as each platform runs it.
#include "sdl_backend.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <utility>

namespace engine {

#ifdef __EMSCRIPTEN__
namespace {
// The browser calls back into a plain function; the loop lives until it ends.
std::function<bool()>& pageFrame() {
    static std::function<bool()> frame;
    return frame;
}

void runPageFrame() {
    if (pageFrame()()) return;
    emscripten_cancel_main_loop();
}
}  // namespace

void SdlBackend::runLoop(std::function<bool()> frame) {
    pageFrame() = std::move(frame);
    // 0 frames per second: every animation frame of the page, at the display's rate.
    emscripten_set_main_loop(&runPageFrame, 0, 0);
}
#else
void SdlBackend::runLoop(std::function<bool()> frame) {
    while (frame()) {
    }
}
#endif

}  // namespace engine
