// The SDL backend's state, shared by its drawing, input and window files.
// Internal to the SDL backend.
#pragma once

#include <SDL.h>

#include <future>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "sdl_audio.h"
#include "sdl_backend.h"
#include "sdl_text.h"

namespace engine {

// Touch ids: the mouse is touch 0, fingers take 1, 2, ... while they are down.
inline constexpr int kMouseTouchId = 0;
inline constexpr int kFirstFingerTouchId = 1;
// Switches between exact fit and letterbox; not passed on to the game.
inline constexpr SDL_Keycode kLetterboxKey = SDLK_F10;

struct ActiveFinger {
    SDL_FingerID finger = 0;
    bool down = false;
    Vec2 location;
};

// A picture decoded (on any thread) into a surface ready to become a texture.
struct DecodedPicture {
    SDL_Surface* surface = nullptr;  // null: undecodable, `error` says why
    bool opaque = false;             // no alpha channel and no colour key in the file
    std::string error;
    bool reported = false;  // refused before decoding, and logged then
};
// Decodes a picture file's bytes (readPictureFile's) on any thread.
DecodedPicture decodePicture(const std::string& bytes);

// Pictures drawn unturned at one size other than their own (and one
// mirroring) for kPrescaleAfterFrames draws in a row are drawn from a copy
// made at that size. Those of at least kPrescaleMinimumPixels keep their
// decoded pixels, and their copies are scaled on a thread.
inline constexpr int kPrescaleMinimumPixels = 256 * 256;
inline constexpr int kPrescaleAfterFrames = 3;

// Rows of a picture's copy, top to bottom: where every pixel of a run of rows
// is opaque, the run is copied without blending (the closing doors above and
// below their window), which the software renderer does row by row instead of
// pixel by pixel.
struct RowBand {
    int top = 0, rows = 0;
    bool opaque = false;
};

// A copy's pixels scaled on a thread, and its bands (none when no run of rows is opaque).
struct ScaledPixels {
    SDL_Surface* pixels = nullptr;
    std::vector<RowBand> bands;
};

// A textured quad that SDL_RenderCopyExF can draw: one colour, a rectangle
// (sides at right angles), texture coordinates along its sides.
struct RectCopy {
    SDL_FRect destination;
    SDL_Rect source;
    double angle;
    SDL_RendererFlip flip;
    SDL_Color tint;
};

struct SdlBackend::Impl {
    ~Impl();

    // Window and drawing (sdl_backend.cpp, sdl_render.cpp).
    bool openWindow(std::string& error);
    PixelSize openingSize() const;
    void drawList(const DrawList& list, const DesignFit& fit);
    // The list through the chosen fit onto a target of that many pixels.
    void drawFitted(const DrawList& list, Size target);
    void appendQuad(const Quad& quad, const DesignFit& fit);
    void flushBatch(SDL_Texture* texture);
    // The software renderer's copy of a plain rectangle; false when the quad is not one.
    bool copyRect(const Quad& quad, SDL_Texture* texture, const DesignFit& fit);
    // A picture drawn again and again at one size other than its own (a
    // full-screen background or a wall's piece in a window of another size),
    // mirrored or not: its copy at that size and mirroring, made once with
    // the same linear filter, so that each frame blits it instead of filtering
    // every pixel again. Null while the size has not held for a few draws,
    // while the copy is being made, or where no copy could be made. The copy
    // of a picture whose pixels are kept (keptPixels) is scaled on a thread of
    // its own; a frame only makes the texture of it. Other copies are made in
    // the frame, one a frame (null for the others until their turn).
    struct Prescaled;
    const Prescaled* prescaledCopy(SDL_Texture* texture, SDL_RendererFlip flip, int width, int height);
    void dropPrescaled(SDL_Texture* texture);
    // A picture of the design's size is drawn over the whole design area (a
    // background, the pop-ups' backdrop): its copy at the window's size is
    // scaled as soon as it is loaded, so its first draw finds it ready.
    void prescaleAhead(SDL_Texture* texture, int width, int height);
    // The copies whose scaling is done become textures.
    void takeScaledCopies();
    void takeScaledCopy(Prescaled& entry);
    // A copy drawn untinted at full opacity, band by band: its opaque rows unblended.
    void copyBands(SDL_Texture* copy, const std::vector<RowBand>& bands, const SDL_FRect& destination);
    // A plain rectangle's copy as the software renderer draws it; false when the quad is not one.
    bool fittedCopy(const Quad& quad, const DesignFit& fit, int textureWidth, int textureHeight,
                    RectCopy& copy) const;
    // Whether loadImage keeps a picture's decoded pixels for its scaled copies:
    // large pictures on the software renderer, in a window of another size
    // than the design or headless (where screenshots are taken at any size).
    bool keepsPixelsOf(const SDL_Surface* surface) const;
    Size windowSizeInPoints() const;
    bool isFullscreen() const;
    void toggleFullscreen();
    void toggleLetterbox();
    // Design points to window points (what mouse events are given in).
    DesignFit windowPointsFit() const { return DesignFit(design, windowSizeInPoints(), options.fit); }

    // Input (sdl_input.cpp).
    void translate(const SDL_Event& event, std::vector<InputEvent>& events);
    void translateKey(const SDL_KeyboardEvent& key, std::vector<InputEvent>& events);
    void translateMouse(const SDL_Event& event, std::vector<InputEvent>& events);
    void translateFinger(const SDL_TouchFingerEvent& finger, Uint32 type, std::vector<InputEvent>& events);
    void translateWindow(const SDL_WindowEvent& window, std::vector<InputEvent>& events);
    void translateController(const SDL_Event& event, std::vector<InputEvent>& events);
    void translateStick(const SDL_ControllerAxisEvent& axis, std::vector<InputEvent>& events);
    void enterBackground(std::vector<InputEvent>& events);
    void enterForeground(std::vector<InputEvent>& events);
    void cancelTouches(std::vector<InputEvent>& events);
    void closeControllers();

    SdlBackendOptions options;
    bool sdlReady = false;
    bool imageReady = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    bool softwareRenderer = false;
    bool vsync = false;
    int refreshRate = 0;
    Size design{768.0f, 1024.0f};
    PixelSize windowedSize;

    std::unordered_map<TextureId, SDL_Texture*> textures;
    // Pictures without an alpha channel: copied unturned at full opacity they
    // need no blending, which the software renderer does pixel by pixel.
    std::unordered_set<SDL_Texture*> opaqueTextures;
    struct Prescaled {
        int width = 0, height = 0;  // the size it is drawn at
        int frames = 0;             // draws in a row at that size
        SDL_Texture* copy = nullptr;
        std::vector<RowBand> bands;         // of the copy; none for copies made in the frame
        std::future<ScaledPixels> scaling;  // the copy's pixels, being scaled on a thread
    };
    // By the picture it is a copy of and its mirroring (the two closing doors are one picture).
    struct PrescaledKey {
        SDL_Texture* texture;
        SDL_RendererFlip flip;
        bool operator==(const PrescaledKey& other) const {
            return texture == other.texture && flip == other.flip;
        }
    };
    struct PrescaledKeyHash {
        std::size_t operator()(const PrescaledKey& key) const {
            return std::hash<const void*>()(key.texture) ^ static_cast<std::size_t>(key.flip);
        }
    };
    std::unordered_map<PrescaledKey, Prescaled, PrescaledKeyHash> prescaled;
    int copiesLeftThisFrame = 0;  // copies made on the game's thread, in the frame being drawn
    // Decoded pixels of the pictures whose copies are scaled off the game's thread (ARGB8888).
    std::unordered_map<SDL_Texture*, SDL_Surface*> keptPixels;
    // Software renderer: copies' edges within a hair of a whole pixel on it,
    // unturned unmirrored copies straight to SDL_RenderCopyF (setWholePixelCopies).
    bool wholePixelCopies = true;
    TextureId nextTexture = 1;
    // Pictures being decoded off the game's thread, by full path, until loadImage takes them.
    std::map<std::string, std::future<DecodedPicture>> prefetches;
    std::unique_ptr<SdlText> text;
    std::unique_ptr<SdlAudio> audio;

    // One batch of quads sharing a texture; kept between frames so drawing a
    // frame allocates nothing once the largest frame has been seen.
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    bool batchOpaque = true;  // every quad in the batch an opaque picture at full alpha
    int drawCalls = 0;        // in the last list drawn
    // The window's picture was lost or reshaped since the last draw (drawing only on change).
    bool redrawWanted = true;

    bool mouseDown = false;
    Vec2 mouseLocation;
    std::vector<ActiveFinger> fingers;
    bool inBackground = false;
    std::vector<SDL_GameController*> controllers;
    int stickWays[2] = {0, 0};  // the left stick as arrows held: left-right, up-down

    Uint64 clockStart = 0;
    double clockFrequency = 1.0;
};

}  // namespace engine
