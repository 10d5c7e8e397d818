// draw: what drawing a frame costs through the SDL backend, present
// included: the visit that builds the draw list and the backend's render of
// it, for a game frame of the densest level (background, walls, obstacles,
// car, HUD) and for testsprite2's work (1,000 sprites of SDL's test icon,
// colour keyed and blended, at their own 32 x 32 pixels, each moved by one
// pixel a frame and bounced off the window's edges). Beside it, raw SDL doing
// the same: RenderCopyEx of the same textures at the same places for the game
// frame, the same moves and RenderCopy calls for the sprites, and SDL's own
// testsprite2 (libsdl2-tests, where installed) with the same renderer, window
// size and sprite count.
//
// Each renderer (software, and OpenGL, which is Mesa's software GL where
// there is no GPU) at each window size (789 x 1052, the window the game opens
// on a 1080-line screen, and the 768 x 1024 design size) runs in a process of
// its own under Xvfb (xvfb-run, a 1920 x 1080 screen), ours and raw
// interleaved round after round (bench::Rounds). With --smoke: one process,
// the software renderer on the dummy video driver, a round each.
#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include "bench_support.h"
#include "engine/director.h"
#include "engine/draw.h"
#include "engine/files.h"
#include "engine/scene.h"
#include "engine/sprite.h"
#include "sdl_backend.h"

extern char** environ;

namespace {

using bench::Figure;
using bench::Results;
using Clock = std::chrono::steady_clock;

constexpr int kSprites = 1000;
constexpr int kSpriteSpeed = 1;  // pixels a frame, as testsprite2 moves them
const char* const kSpriteTest = "/usr/libexec/installed-tests/SDL2/testsprite2";
const char* const kSpriteTestIcon = "/usr/libexec/installed-tests/SDL2/icon.bmp";
const char* const kScreen = "-screen 0 1920x1080x24";

engine::SdlBackend* g_backend = nullptr;
engine::Size g_target;  // the window's drawable size in pixels
std::string g_renderer = "software";
std::string g_iconPng;  // the icon with its colour key made into alpha

// ---- testsprite2's sprites

// testsprite2 keys the icon's first pixel out; the same picture with that key
// as alpha, written as a PNG our loader reads. Empty when there is no icon.
std::string writeKeyedIcon(const std::string& folder) {
    SDL_Surface* icon = SDL_LoadBMP(kSpriteTestIcon);
    if (!icon) return "";
    if (icon->format->BitsPerPixel == 8) SDL_SetColorKey(icon, SDL_TRUE, *static_cast<Uint8*>(icon->pixels));
    SDL_Surface* keyed = SDL_ConvertSurfaceFormat(icon, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(icon);
    if (!keyed) return "";
    const std::string path = folder + "/icon-keyed.png";
    const bool saved = IMG_SavePNG(keyed, path.c_str()) == 0;
    SDL_FreeSurface(keyed);
    return saved ? path : "";
}

// Places (top-left corners, pixels) and moves as testsprite2 makes them.
struct Mover {
    SDL_FRect place;
    float dx, dy;
};

std::vector<Mover> spriteMoves(int width, int height) {
    std::vector<Mover> moves;
    unsigned seed = 12345u;
    const auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<unsigned>(range));
    };
    for (int i = 0; i < kSprites; ++i) {
        Mover m{{static_cast<float>(next(width - 32)), static_cast<float>(next(height - 32)), 32.0f, 32.0f},
                0.0f,
                0.0f};
        while (m.dx == 0.0f && m.dy == 0.0f) {
            m.dx = static_cast<float>(next(kSpriteSpeed * 2 + 1) - kSpriteSpeed);
            m.dy = static_cast<float>(next(kSpriteSpeed * 2 + 1) - kSpriteSpeed);
        }
        moves.push_back(m);
    }
    return moves;
}

void move(std::vector<Mover>& moves, float width, float height) {
    for (Mover& m : moves) {
        m.place.x += m.dx;
        if (m.place.x < 0.0f || m.place.x >= width - m.place.w) {
            m.dx = -m.dx;
            m.place.x += m.dx;
        }
        m.place.y += m.dy;
        if (m.place.y < 0.0f || m.place.y >= height - m.place.h) {
            m.dy = -m.dy;
            m.place.y += m.dy;
        }
    }
}

struct SpriteScene {
    engine::RefPtr<engine::Scene> scene;
    std::vector<engine::Sprite*> sprites;
    std::vector<Mover> moves;
};
SpriteScene g_sprites;

void buildSpriteScene() {
    g_sprites.scene = engine::Scene::create();
    g_sprites.moves = spriteMoves(static_cast<int>(g_target.width), static_cast<int>(g_target.height));
    const std::string picture =
        g_iconPng.empty() ? engine::FileUtils::getInstance()->fullPathForFilename("OBSTACLE/Collectable1.png")
                          : g_iconPng;
    const float toDesign = 768.0f / g_target.width;  // the exact fit keeps 3:4: one scale for both axes
    for (int i = 0; i < kSprites; ++i) {
        engine::Sprite* sprite = engine::Sprite::create(picture);
        sprite->setScale(toDesign * 32.0f / std::max(1.0f, sprite->getContentSize().width));
        g_sprites.scene->addChild(sprite);
        g_sprites.sprites.push_back(sprite);
    }
}

// Moves every sprite as testsprite2 does and puts it there (centre, design units, y up).
void moveSprites() {
    move(g_sprites.moves, g_target.width, g_target.height);
    const float toDesign = 768.0f / g_target.width;
    for (std::size_t i = 0; i < g_sprites.sprites.size(); ++i) {
        const SDL_FRect& r = g_sprites.moves[i].place;
        g_sprites.sprites[i]->setPosition({(r.x + 16.0f) * toDesign, 1024.0f - (r.y + 16.0f) * toDesign});
    }
}

void buildList(engine::Node& scene, engine::DrawList& list) {
    list.clear();
    engine::DrawContext context(list);
    context.setViewRect({0.0f, 0.0f, 768.0f, 1024.0f});
    scene.visit(context, engine::AffineTransform::identity(), 255, engine::Color3B::kWhite);
}

// Runs of consecutive quads with one texture: what a batching renderer draws in one call each.
int drawCalls(const engine::DrawList& list) {
    int calls = 0;
    engine::TextureId last = 0;
    bool open = false;
    for (const engine::Quad& quad : list.quads) {
        if (!open || quad.texture != last) ++calls;
        last = quad.texture;
        open = true;
    }
    return calls;
}

struct Counts {
    double quads = 0.0, calls = 0.0, runs = 0.0;
};
std::map<std::string, Counts> g_counts;

double ourDraw(const std::string& label, engine::Node* scene, bool moving, long iterations) {
    engine::DrawList list;
    const auto start = Clock::now();
    for (long i = 0; i < iterations; ++i) {
        if (moving) moveSprites();
        buildList(*scene, list);
        g_backend->render(list);
    }
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    g_counts[label] = {static_cast<double>(list.quads.size()),
                       static_cast<double>(g_backend->getLastDrawCallCount()),
                       static_cast<double>(drawCalls(list))};
    return ns;
}

// ---- Raw SDL
struct RawCopy {
    SDL_Texture* texture;
    SDL_Rect source;
    SDL_FRect destination;
    double angle;
    SDL_RendererFlip flip;
    SDL_Color tint;
};

struct RawScene {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::map<engine::TextureId, SDL_Texture*> textures;
    std::vector<RawCopy> copies;
    ~RawScene() {
        for (auto& [id, texture] : textures) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
    }
};

void collectPictures(engine::Node& node, std::map<engine::TextureId, std::string>& pictures) {
    if (auto* sprite = dynamic_cast<engine::Sprite*>(&node); sprite && sprite->getTexture()) {
        engine::Texture* texture = sprite->getTexture();
        pictures[texture->getId()] =
            engine::FileUtils::getInstance()->fullPathForFilename(texture->getPath());
    }
    for (engine::Node* child : node.getChildren()) collectPictures(*child, pictures);
}

SDL_Texture* rawTexture(RawScene& raw, engine::TextureId id, const std::string& path, int w, int h) {
    if (auto it = raw.textures.find(id); it != raw.textures.end()) return it->second;
    SDL_Texture* texture = nullptr;
    if (SDL_Surface* surface = path.empty() ? nullptr : IMG_Load(path.c_str())) {
        texture = SDL_CreateTextureFromSurface(raw.renderer, surface);
        SDL_FreeSurface(surface);
    } else {
        // Rendered text: a blended picture of the same size stands in for it.
        texture = SDL_CreateTexture(raw.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                    std::max(1, w), std::max(1, h));
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    }
    raw.textures[id] = texture;
    return texture;
}

// The same quads as RenderCopyEx calls: place, size, turn and mirroring from the corners.
void prepareRaw(RawScene& raw, const engine::DrawList& list, engine::Node& scene) {
    std::map<engine::TextureId, std::string> pictures;
    collectPictures(scene, pictures);
    const float sx = g_target.width / 768.0f, sy = g_target.height / 1024.0f;
    for (const engine::Quad& quad : list.quads) {
        if (quad.texture == engine::kNoTexture) continue;
        const engine::Vec2 bl = quad.corners[0].position, br = quad.corners[1].position,
                           tl = quad.corners[3].position;
        const float width = std::hypot((br.x - bl.x) * sx, (br.y - bl.y) * sy);
        const float height = std::hypot((tl.x - bl.x) * sx, (tl.y - bl.y) * sy);
        const engine::Vec2 centre = {(tl.x + br.x) * 0.5f * sx, g_target.height - (tl.y + br.y) * 0.5f * sy};
        const double angle =
            -static_cast<double>(std::atan2((br.y - bl.y) * sy, (br.x - bl.x) * sx)) * 180.0 / M_PI;
        const float u0 = quad.corners[3].u, u1 = quad.corners[1].u;
        const float v0 = quad.corners[3].v, v1 = quad.corners[1].v;
        const std::string path = pictures.count(quad.texture) ? pictures[quad.texture] : "";
        SDL_Texture* texture =
            rawTexture(raw, quad.texture, path, static_cast<int>(width), static_cast<int>(height));
        int tw = 1, th = 1;
        SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
        const auto px = [](float t, int size) {
            return static_cast<int>(std::lround(t * static_cast<float>(size)));
        };
        SDL_Rect source{px(std::min(u0, u1), tw), px(std::min(v0, v1), th),
                        std::max(1, px(std::fabs(u1 - u0), tw)), std::max(1, px(std::fabs(v1 - v0), th))};
        int flip = SDL_FLIP_NONE;
        if (u0 > u1) flip |= SDL_FLIP_HORIZONTAL;
        if (v0 > v1) flip |= SDL_FLIP_VERTICAL;
        const engine::Color4B c = quad.corners[0].color;
        raw.copies.push_back({texture,
                              source,
                              {centre.x - width * 0.5f, centre.y - height * 0.5f, width, height},
                              angle,
                              static_cast<SDL_RendererFlip>(flip),
                              {c.r, c.g, c.b, c.a}});
    }
}

// The raw side's window sits beside ours (an X server draws only what is
// not covered), with the same renderer and flags.
RawScene* g_raw = nullptr;
SDL_Texture* g_rawIcon = nullptr;
std::vector<Mover> g_rawMoves;

bool openRaw(RawScene& raw) {
    raw.window =
        SDL_CreateWindow("raw", static_cast<int>(g_target.width) + 16, 0, static_cast<int>(g_target.width),
                         static_cast<int>(g_target.height), SDL_WINDOW_SHOWN);
    if (!raw.window) return false;
    const Uint32 flags = g_renderer == "software" ? SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE
                                                  : SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC |
                                                        SDL_RENDERER_TARGETTEXTURE;
    raw.renderer = SDL_CreateRenderer(raw.window, -1, flags);
    if (!raw.renderer) return false;
    SDL_SetRenderDrawBlendMode(raw.renderer, SDL_BLENDMODE_BLEND);
    // testsprite2's sprite: the icon, its first pixel keyed out, blended.
    if (SDL_Surface* icon = SDL_LoadBMP(kSpriteTestIcon)) {
        if (icon->format->BitsPerPixel == 8)
            SDL_SetColorKey(icon, SDL_TRUE, *static_cast<Uint8*>(icon->pixels));
        g_rawIcon = SDL_CreateTextureFromSurface(raw.renderer, icon);
        SDL_FreeSurface(icon);
        if (g_rawIcon) SDL_SetTextureBlendMode(g_rawIcon, SDL_BLENDMODE_BLEND);
    }
    g_rawMoves = spriteMoves(static_cast<int>(g_target.width), static_cast<int>(g_target.height));
    return true;
}

double rawGame(long iterations) {
    RawScene& raw = *g_raw;
    const auto start = Clock::now();
    for (long i = 0; i < iterations; ++i) {
        SDL_SetRenderDrawColor(raw.renderer, 0, 0, 0, 255);
        SDL_RenderClear(raw.renderer);
        for (const RawCopy& copy : raw.copies) {
            SDL_SetTextureColorMod(copy.texture, copy.tint.r, copy.tint.g, copy.tint.b);
            SDL_SetTextureAlphaMod(copy.texture, copy.tint.a);
            SDL_RenderCopyExF(raw.renderer, copy.texture, &copy.source, &copy.destination, copy.angle,
                              nullptr, copy.flip);
        }
        SDL_RenderPresent(raw.renderer);
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

double rawSprites(long iterations) {
    RawScene& raw = *g_raw;
    const auto start = Clock::now();
    for (long i = 0; i < iterations; ++i) {
        move(g_rawMoves, g_target.width, g_target.height);
        SDL_SetRenderDrawColor(raw.renderer, 0, 0, 0, 255);
        SDL_RenderClear(raw.renderer);
        for (const Mover& m : g_rawMoves) SDL_RenderCopyF(raw.renderer, g_rawIcon, nullptr, &m.place);
        SDL_RenderPresent(raw.renderer);
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// ---- testsprite2

// Nanoseconds testsprite2 takes for `frames` frames (it moves, draws and
// presents its sprites, with a few test points, lines and rectangles), from
// the frame rate it reports over its first five seconds (it moves the sprites
// for ever without --iterations, and runs until killed); 0 when it is not
// installed or fails.
double spriteTestFrames(long frames) {
    if (access(kSpriteTest, X_OK) != 0) return 0.0;
    int out[2];
    if (pipe(out) != 0) return 0.0;
    const std::string geometry = std::to_string(static_cast<int>(g_target.width)) + "x" +
                                 std::to_string(static_cast<int>(g_target.height));
    std::vector<std::string> args = {kSpriteTest,    "--renderer", g_renderer,
                                     "--geometry",   geometry,     std::to_string(kSprites),
                                     kSpriteTestIcon};
    const char* video = std::getenv("SDL_VIDEODRIVER");
    if (video && std::string(video) == "dummy") args.insert(args.begin() + 1, {"--video", "dummy"});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, kSpriteTest, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return 0.0;
    }
    std::string text;
    char buffer[4096];
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (text.find(" frames per second") == std::string::npos && Clock::now() < deadline) {
        pollfd ready{out[0], POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) continue;
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    kill(child, SIGKILL);
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    const auto at = text.rfind(" frames per second");
    if (at == std::string::npos) return 0.0;
    const auto begin = text.rfind(' ', at - 1);
    const double fps = std::strtod(text.c_str() + begin + 1, nullptr);
    return fps > 0.0 ? static_cast<double>(frames) * 1e9 / fps : 0.0;
}

std::string configLabel() {
    char text[96];
    std::snprintf(text, sizeof text, "%s, %.0f x %.0f", g_renderer.c_str(),
                  static_cast<double>(g_target.width), static_cast<double>(g_target.height));
    return text;
}

void reportFigures(const bench::Rounds& rounds) {
    const std::string where = configLabel();
    bench::printFigure(bench::comparedFigure(rounds, "draw game frame (" + where + ")", "draw/ours/game",
                                             "draw/raw/game", 1e-3, "us/frame", "ratio <= 1.2",
                                             [](double r) { return r <= 1.2; }));
    bench::printFigure(bench::comparedFigure(
        rounds, "draw testsprite2's 1000 sprites, in process (" + where + ")", "draw/ours/sprites",
        "draw/raw/sprites", 1e-3, "us/frame", "ratio <= 1.2", [](double r) { return r <= 1.2; }));
    for (const char* label : {"game", "sprites"}) {
        const auto it = g_counts.find(label);
        if (it == g_counts.end() || it->second.quads <= 0.0) continue;
        const Counts& c = it->second;
        bench::printFigure({std::string("draw ") + label + " renderer calls per picture (" + where + ")",
                            c.calls / c.quads, 1.0, "calls", "(reported)", true});
        bench::printFigure({std::string("draw ") + label + " batches per picture, batching renderer",
                            c.runs / c.quads, 1.0, "calls",
                            std::string(label) == "game" ? "(reported)" : "far fewer than pictures",
                            std::string(label) == "game" || c.runs * 4.0 <= c.quads});
    }
    // Frames per second, ours against testsprite2's: each round's pair.
    const std::vector<double>& ours = rounds.perRound("draw/ours/sprites");
    const std::vector<double>& test = rounds.perRound("draw/testsprite2");
    std::vector<double> ourRate, testRate, ratio;
    for (std::size_t i = 0; i < std::min(ours.size(), test.size()); ++i) {
        if (ours[i] <= 0.0 || test[i] <= 0.0) continue;
        ourRate.push_back(1e9 / ours[i]);
        testRate.push_back(1e9 / test[i]);
        ratio.push_back(test[i] / ours[i]);
    }
    if (ratio.empty()) {
        if (!Results::isSmoke())
            bench::report() << "testsprite2 did not run (" << kSpriteTest << ", libsdl2-tests)\n";
        return;
    }
    const bench::Spread a = bench::spreadOf(ourRate), b = bench::spreadOf(testRate),
                        r = bench::spreadOf(ratio);
    Figure figure{"draw 1000 sprites, frames per second vs testsprite2 (" + where + ")",
                  a.median,
                  b.median,
                  "frames/s",
                  "ratio >= 0.9",
                  r.median >= 0.9};
    figure.ratio = r.median;
    figure.spread = "ours " + bench::rangeText(a) + ", raw " + bench::rangeText(b) + ", ratio " +
                    bench::rangeText(r) + " (" + std::to_string(r.rounds) + " rounds)";
    bench::printFigure(figure);
}

// Our backend's window: the first one made.
SDL_Window* ourWindow() {
    for (Uint32 id = 1; id < 64; ++id) {
        if (SDL_Window* window = SDL_GetWindowFromID(id)) return window;
    }
    return nullptr;
}

// One renderer at one window size: this process draws in it.
int runConfiguration(int argc, char** argv, const std::string& renderer, engine::PixelSize size) {
    bench::silenceGameChatter();
    Results::initialise(argc, argv);
    g_renderer = renderer;
    setenv("SDL_RENDER_DRIVER", renderer.c_str(), 1);
    // Our backend presents the software renderer's picture to the window as it
    // is; testsprite2 must too (by default SDL pushes it through OpenGL).
    if (renderer == "software") setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
    if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
    engine::SdlBackendOptions options;
    options.headless = false;  // a headless SDL backend draws nothing
    options.windowSize = size;
    std::string error;
    std::unique_ptr<engine::SdlBackend> backend = engine::SdlBackend::create(options, error);
    if (!backend) {
        bench::report() << "draw: " << error << "\n";
        return 1;
    }
    g_backend = backend.get();
    g_target = backend->getWindowSizeInPixels();
    SDL_Window* window = ourWindow();
    if (window) SDL_SetWindowPosition(window, 0, 0);
    SDL_RendererInfo info{};
    if (SDL_Renderer* r = window ? SDL_GetRenderer(window) : nullptr) SDL_GetRendererInfo(r, &info);
    bench::report() << "draw: window " << g_target.width << " x " << g_target.height << ", renderer "
                    << (info.name ? info.name : "?") << ", video driver " << SDL_GetCurrentVideoDriver()
                    << "\n";
    if (info.name && renderer != info.name) {
        bench::report() << "draw: asked for the " << renderer << " renderer, got " << info.name << "\n";
        return 1;
    }
    bench::startEngine(std::move(backend));
    char folder[] = "/tmp/wobbity-draw-XXXXXX";
    const std::string made = ::mkdtemp(folder) ? folder : "";
    g_iconPng = made.empty() ? "" : writeKeyedIcon(made);
    if (const int level = bench::densestShippedLevel()) bench::playLevel(level, bench::kCountdownFrames + 30);
    buildSpriteScene();
    engine::Node* game = engine::Director::getInstance()->getRunningScene();
    RawScene raw;
    if (!openRaw(raw)) {
        bench::report() << "draw: no raw renderer: " << SDL_GetError() << "\n";
        return 1;
    }
    g_raw = &raw;
    bench::Rounds rounds;
    if (game) {
        engine::DrawList list;
        buildList(*game, list);
        prepareRaw(raw, list, *game);
        rounds.add("draw/ours/game", [game](long n) { return ourDraw("game", game, false, n); });
        rounds.add("draw/raw/game", rawGame);
    }
    rounds.add("draw/ours/sprites",
               [](long n) { return ourDraw("sprites", g_sprites.scene.get(), true, n); });
    rounds.add("draw/raw/sprites", rawSprites);
    // Five seconds a round: not in the quick run of the test build.
    if (g_rawIcon && access(kSpriteTest, X_OK) == 0 && !Results::isSmoke()) {
        rounds.addFixed("draw/testsprite2", spriteTestFrames, 1000);
    }
    rounds.run();
    reportFigures(rounds);
    g_raw = nullptr;
    for (auto& [id, texture] : raw.textures) SDL_DestroyTexture(texture);
    raw.textures.clear();
    if (g_rawIcon) SDL_DestroyTexture(g_rawIcon);
    g_rawIcon = nullptr;
    g_sprites = {};
    engine::Director::getInstance()->reset();
    if (!made.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(made, ignored);
    }
    benchmark::Shutdown();
    return 0;
}

int spawnAndWait(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// bench_draw [--smoke] [--rounds N] [--round-seconds S] [--filter TEXT]
// bench_draw --configuration RENDERER WxH [the same flags]   (one process's share; needs a display)
int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--configuration") == 0) {
        int width = 0, height = 0;
        std::sscanf(argv[3], "%dx%d", &width, &height);
        const std::string renderer = argv[2];
        // What is left for Results: the program's name and the flags after the configuration.
        std::vector<char*> rest = {argv[0]};
        for (int i = 4; i < argc; ++i) rest.push_back(argv[i]);
        int count = static_cast<int>(rest.size());
        for (int i = 0; i < count; ++i) argv[i] = rest[static_cast<std::size_t>(i)];
        return runConfiguration(count, argv, renderer, {width, height});
    }
    bool smoke = false;
    std::vector<std::string> flags;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) smoke = true;
        flags.push_back(argv[i]);
    }
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    if (smoke) {
        // The software renderer on the dummy driver, at the largest window it offers.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        std::vector<std::string> args = {self, "--configuration", "software", "0x0"};
        args.insert(args.end(), flags.begin(), flags.end());
        return spawnAndWait(args) == 0 ? 0 : 1;
    }
    unsetenv("SDL_VIDEODRIVER");
    int failed = 0;
    for (const char* size : {"789x1052", "768x1024"}) {
        for (const char* renderer : {"software", "opengl"}) {
            std::vector<std::string> args = {"xvfb-run",        "-a",     "-s", kScreen, self,
                                             "--configuration", renderer, size};
            args.insert(args.end(), flags.begin(), flags.end());
            if (spawnAndWait(args) != 0) {
                std::fprintf(stderr, "draw: %s at %s did not run\n", renderer, size);
                ++failed;
            }
        }
    }
    return failed ? 1 : 0;
}
