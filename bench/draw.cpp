// draw: what drawing a frame costs through the SDL backend with the software
// renderer and the dummy video driver: the visit that builds the draw list
// and the backend's render of it, for a typical game frame (background,
// walls, obstacles, car, HUD) and for 1,000 sprites. Beside it, raw SDL
// RenderCopyEx of the same textures at the same places in a window of the
// same size, and SDL's own sprite test (testsprite2 from libsdl2-tests,
// where installed) with the same renderer, window size and sprite count.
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
#include <cstdlib>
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

constexpr int kSprites = 1000;
const char* const kSpriteTest = "/usr/libexec/installed-tests/SDL2/testsprite2";
const char* const kSpriteTestIcon = "/usr/libexec/installed-tests/SDL2/icon.bmp";

engine::SdlBackend* g_backend = nullptr;
engine::RefPtr<engine::Scene> g_spriteScene;
engine::Size g_target;  // the window's drawable size in pixels

// The picture the 1,000 sprites show: SDL's own test icon where installed, so
// that testsprite2 and we draw the same texture.
std::string spritePicture() {
    std::error_code unreadable;
    if (std::filesystem::exists(kSpriteTestIcon, unreadable)) return kSpriteTestIcon;
    return engine::FileUtils::getInstance()->fullPathForFilename("OBSTACLE/Collectable1.png");
}

void buildSpriteScene() {
    g_spriteScene = engine::Scene::create();
    const std::string picture = spritePicture();
    unsigned seed = 12345u;
    const auto next = [&seed](float range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<float>((seed >> 8) % 10000u) / 10000.0f * range;
    };
    for (int i = 0; i < kSprites; ++i) {
        engine::Sprite* sprite = engine::Sprite::create(picture);
        sprite->setPosition({16.0f + next(736.0f), 16.0f + next(992.0f)});
        g_spriteScene->addChild(sprite);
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

void ourDraw(benchmark::State& state, engine::Node* scene) {
    engine::DrawList list;
    for (auto _ : state) {
        buildList(*scene, list);
        g_backend->render(list);
    }
    state.counters["quads"] = static_cast<double>(list.quads.size());
    state.counters["calls"] = g_backend->getLastDrawCallCount();
    state.counters["texture_runs"] = drawCalls(list);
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

void rawDraw(benchmark::State& state, engine::Node* scene) {
    engine::DrawList list;
    buildList(*scene, list);
    RawScene raw;
    raw.window = SDL_CreateWindow("raw", 0, 0, static_cast<int>(g_target.width),
                                  static_cast<int>(g_target.height), SDL_WINDOW_HIDDEN);
    raw.renderer = raw.window ? SDL_CreateRenderer(raw.window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    if (!raw.renderer) {
        state.SkipWithError("no software renderer");
        return;
    }
    SDL_SetRenderDrawBlendMode(raw.renderer, SDL_BLENDMODE_BLEND);
    prepareRaw(raw, list, *scene);
    for (auto _ : state) {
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
    state.counters["quads"] = static_cast<double>(raw.copies.size());
    state.counters["calls"] = static_cast<double>(raw.copies.size());
}

// ---- testsprite2

// Sprites per second that testsprite2 reaches, or 0 when it is not installed.
double spriteTestRate(int sprites, double seconds) {
    if (access(kSpriteTest, X_OK) != 0) return 0.0;
    int out[2];
    if (pipe(out) != 0) return 0.0;
    const std::string geometry = std::to_string(static_cast<int>(g_target.width)) + "x" +
                                 std::to_string(static_cast<int>(g_target.height));
    const std::string count = std::to_string(sprites);
    // With --iterations it reports its frame rate every so many frames; the first report is read.
    std::vector<std::string> args = {kSpriteTest, "--video",    "dummy",        "--renderer",
                                     "software",  "--geometry", geometry,       "--iterations",
                                     "600",       count,        kSpriteTestIcon};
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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (text.find(" frames per second") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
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
    const auto start = text.rfind(' ', at - 1);
    return std::strtod(text.c_str() + start + 1, nullptr) * sprites;
}

std::string gameFrameLevel() {
    const int level = bench::densestShippedLevel();
    return level ? std::to_string(level) : "";
}

void reportFigures(double spriteTestSprites) {
    const char* cases[] = {"game", "sprites1000"};
    for (const char* label : cases) {
        const auto ours = Results::nanoseconds(std::string("draw/ours/") + label);
        const auto raw = Results::nanoseconds(std::string("draw/raw/") + label);
        const auto quads = Results::counter(std::string("draw/ours/") + label, "quads");
        const auto rawQuads = Results::counter(std::string("draw/raw/") + label, "quads");
        const auto calls = Results::counter(std::string("draw/ours/") + label, "calls");
        if (!ours || !raw || !quads || !rawQuads || *quads <= 0.0 || *rawQuads <= 0.0) continue;
        const double oursPer = *ours / *quads, rawPer = *raw / *rawQuads;
        bench::printFigure({std::string("draw ") + label + " per sprite", oursPer / 1000.0, rawPer / 1000.0,
                            "us/sprite", "ratio <= 1.2", oursPer <= rawPer * 1.2});
        // The software renderer blits each rectangle on its own: nothing to batch there. A game
        // frame has a handful of pictures of a dozen kinds; the batching is judged on 1,000 sprites.
        const bool judged = std::string(label) != "game";
        const auto runs = Results::counter(std::string("draw/ours/") + label, "texture_runs");
        bench::printFigure({std::string("draw ") + label + " calls per sprite (software renderer)",
                            *calls / *quads, 1.0, "calls", "(one blit a sprite)", true});
        if (runs) {
            bench::printFigure({std::string("draw ") + label + " batches per sprite (batching renderer)",
                                *runs / *quads, 1.0, "calls",
                                judged ? "far fewer than sprites" : "(reported)",
                                !judged || *runs * 4.0 <= *quads});
        }
    }
    const auto ours = Results::nanoseconds("draw/ours/sprites1000");
    if (ours && spriteTestSprites > 0.0) {
        const double perSecond = kSprites * 1e9 / *ours;
        bench::printFigure({"draw 1000 sprites per second vs testsprite2", perSecond, spriteTestSprites,
                            "sprites/s", "ratio >= 0.9", perSecond >= 0.9 * spriteTestSprites});
    } else if (!Results::isSmoke()) {
        bench::report() << "testsprite2 not found at " << kSpriteTest << " (install libsdl2-tests)\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    bench::silenceGameChatter();
    Results::initialise(argc, argv);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
    engine::SdlBackendOptions options;
    options.headless = false;  // a headless SDL backend draws nothing; the dummy driver shows nothing anyway
    std::string error;
    std::unique_ptr<engine::SdlBackend> backend = engine::SdlBackend::create(options, error);
    if (!backend) {
        bench::report() << "draw: " << error << "\n";
        return 1;
    }
    g_backend = backend.get();
    g_target = backend->getWindowSizeInPixels();
    bench::startEngine(std::move(backend));
    const std::string level = gameFrameLevel();
    if (!level.empty()) bench::playLevel(std::stoi(level), bench::kCountdownFrames + 30);
    buildSpriteScene();
    engine::Node* game = engine::Director::getInstance()->getRunningScene();
    if (game) {
        benchmark::RegisterBenchmark("draw/ours/game", ourDraw, game)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("draw/raw/game", rawDraw, game)->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("draw/ours/sprites1000", ourDraw, g_spriteScene.get())
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("draw/raw/sprites1000", rawDraw, g_spriteScene.get())
        ->Unit(benchmark::kMicrosecond);
    Results::run();
    const double spriteTest = spriteTestRate(kSprites, Results::isSmoke() ? 2.0 : 30.0);
    char size[64];
    std::snprintf(size, sizeof size, "window %.0f x %.0f pixels\n", static_cast<double>(g_target.width),
                  static_cast<double>(g_target.height));
    bench::report() << size;
    reportFigures(spriteTest);
    g_spriteScene.reset();
    engine::Director::getInstance()->reset();
    benchmark::Shutdown();
    return 0;
}
