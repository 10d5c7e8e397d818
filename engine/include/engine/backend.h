// The backend: everything platform-bound, behind one small table of operations.
//
// The engine core never talks to a window, a sound device or an image decoder
// itself; it asks the installed backend. Two implement this interface: "sdl"
// (a real window and real sound) and "headless" (no window; pictures decoded
// for their sizes, text laid out with the real fonts, draws and sounds
// recorded). Not a scene graph: the backend only sees flat lists of quads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/geometry.h"

namespace engine {

using TextureId = std::uint32_t;  // 0: no texture
constexpr TextureId kNoTexture = 0;

struct ImageInfo {
    TextureId id = kNoTexture;
    int width = 0;   // pixels
    int height = 0;  // pixels
};

enum class TextHAlign { Left, Center, Right };
enum class TextVAlign { Top, Center, Bottom };

// A text to rasterise in white (colour comes from the vertex tint). With a box
// width the text wraps at it and is aligned inside the box; without one the
// picture is just as large as the text.
struct TextRequest {
    std::string fontPath;  // a TTF file's full path, or "" for the default sans
    float fontSize = 12.0f;
    std::string text;
    float boxWidth = 0.0f;
    float boxHeight = 0.0f;
    TextHAlign hAlign = TextHAlign::Left;
    TextVAlign vAlign = TextVAlign::Top;
};

struct Vertex {
    Vec2 position;   // design points
    float u = 0.0f;  // texture coordinates, 0..1
    float v = 0.0f;  // v = 0 is the top row of the picture
    Color4B color;
};

// One textured (or, with kNoTexture, flat-coloured) quad. Corners in the order
// bottom-left, bottom-right, top-right, top-left.
struct Quad {
    TextureId texture = kNoTexture;
    Vertex corners[4];
};

// Everything drawn in one frame, in drawing order (later over earlier).
struct DrawList {
    std::vector<Quad> quads;
    void clear() { quads.clear(); }
};

enum class TouchPhase { Began, Moved, Ended, Cancelled };

// What a backend reports from the outside world between two frames.
struct InputEvent {
    // FocusLost: the window lost the keyboard focus (still on screen).
    enum class Kind { Touch, KeyPressed, KeyReleased, Quit, Background, Foreground, FocusLost };
    Kind kind = Kind::Touch;
    TouchPhase phase = TouchPhase::Began;
    int touchId = 0;
    Vec2 location;    // design points
    int keyCode = 0;  // engine key code (see event.h)
};

class Backend {
  public:
    virtual ~Backend() = default;
    virtual const char* name() const = 0;

    // Window. The design size is what the scene graph is laid out in; the
    // window is stretched to it on each axis.
    virtual void setWindowTitle(const std::string& title) = 0;
    virtual Size getWindowSizeInPixels() const = 0;
    virtual void setDesignSize(Size designSize) = 0;

    // Pictures and text. The returned ids stay valid until released. A
    // picture that cannot be decoded gives kNoTexture and one log line naming
    // the file and the reason; so does one that is not a regular file or whose
    // header claims a size over the limits of image.h (it is never decoded).
    virtual ImageInfo loadImage(const std::string& fullPath) = 0;
    // A picture loadImage will soon be asked for: a backend that can decodes
    // it meanwhile, off the game's thread; loadImage then only makes the
    // texture. isImageDecoded says whether that loadImage would wait.
    virtual void prefetchImage(const std::string& /*fullPath*/) {}
    virtual bool isImageDecoded(const std::string& /*fullPath*/) const { return true; }
    virtual ImageInfo renderText(const TextRequest& request) = 0;
    virtual void releaseTexture(TextureId id) = 0;

    // Draws one frame and shows it.
    virtual void render(const DrawList& list) = 0;
    // A frame that would look like the last one shown: nothing is drawn and
    // the window keeps its picture (the frame's other chores still run).
    virtual void skipRender() {}
    // True once after the window's picture was lost or changed shape
    // (exposed, resized, refitted): the next frame must be drawn.
    virtual bool takeRedrawRequest() { return false; }

    // Moves what happened since the last call into the list (appends).
    virtual void pollInput(std::vector<InputEvent>& events) = 0;

    // Sound. Paths are full paths.
    virtual void preloadEffect(const std::string& path) = 0;
    virtual void playEffect(const std::string& path, bool loop, float pitch, float pan, float gain) = 0;
    // A file that only ever plays as music: never decoded as an effect
    // ahead of a play, even when it was also preloaded as one.
    virtual void preloadMusic(const std::string& /*path*/) {}
    virtual void playMusic(const std::string& path, bool loop) = 0;
    virtual void stopMusic() = 0;
    virtual void pauseMusic() = 0;
    virtual void resumeMusic() = 0;
    virtual void setMusicVolume(float volume) = 0;
    virtual bool isMusicPlaying() const = 0;

    // Seconds from an arbitrary start, never going back.
    virtual double monotonicSeconds() const = 0;

    // Opens a web address in the system browser; false if refused.
    virtual bool openUrl(const std::string& address) = 0;
};

}  // namespace engine
