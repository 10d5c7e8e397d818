// level_map: draws a whole level as one PNG, to scale, without playing it.
//
//   level_map [--resources DIR] [--scale S] [--columns N] [--trace FILE] [--out FILE.png] LEVEL
//   level_map --help | --version
//
// The level is loaded by the real game code on the headless backend, and
// every picture the game placed (wall pieces, obstacles, the car at its start,
// the finish line) is drawn where it stands, mirrored and faded as in the
// game. Over them: each obstacle's touch area as the physics sees it (red for
// hazards, yellow for pickups, blue for the rest, dashed grey while dormant),
// a ruler in seconds of climbing, the checkpoints, and, from a wobbity trace
// (--trace, JSON Lines with "play" records), the path the car took, with a
// dot wherever a tap turned gravity round. --columns cuts the tall strip into
// side-by-side columns, bottom left to top right.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "GameConstants.h"
#include "GameLayer.h"
#include "LevelEnd.h"
#include "Obstacle.h"
#include "command_line.h"
#include "engine/files.h"
#include "engine/log.h"
#include "engine/sprite.h"
#include "engine/texture.h"
#include "level_run.h"

namespace fs = std::filesystem;

namespace {

// In design points; both the column width and the length of the finish line come from it.
constexpr float kDesignWidth = 768.0f;
// The spacing of the ruler's marks: at the default scale of 0.25 they are 896 * 0.25 = 224 pixels
// apart.
constexpr float kClimbPointsPerSecond = 896.0f;
// The finish line is drawn this far below the finish sprite's position, about 107 points.
constexpr float kFinishReach = 320.0f / 3.0f;
// This and the column gap are pixels, not points, so they keep their size at every scale.
constexpr int kRulerWidth = 44;
constexpr int kColumnGap = 8;

struct Options {
    std::string resourcesDir;
    std::string tracePath;
    std::string outPath;
    float scale = 0.25f;
    int columns = 1;
    int level = 0;
};

// The car's position in one play record, in the same points as the level's pictures.
struct TracePoint {
    float x, y;
    bool tapped;  // gravity turned round in this frame
};

// One picture the game placed, read off the game layer.
struct Placed {
    std::string file;
    engine::Vec2 position;
    engine::Size size;
    bool flipped;
    std::uint8_t opacity;
    float rotation;
    int z;
};

// A touch area: a box (four corners) or an edge (two ends), in points.
struct TouchArea {
    std::vector<engine::Vec2> corners;
    int obstacleClass;
    bool dormant;
    bool checkpoint;
};

// Plain values copied out of the loaded game, so painting needs nothing from the run. The top is
// the highest upper edge among the pictures and sets the height of the map.
struct Level {
    std::vector<Placed> pictures;
    std::vector<TouchArea> areas;
    float top = 0.0f;
    // Stays negative when the level has no finishing line sprite, and paint then leaves the line
    // out.
    float finishY = -1.0f;
};

const char* kUsage =
    "Usage: level_map [OPTION]... LEVEL\n"
    "Draws level LEVEL as one PNG, to scale, with every touch area, a ruler in seconds of climbing, the\n"
    "checkpoints and, from a trace, the path the car took. Every option also takes its value after '='.\n"
    "\n"
    "  --resources DIR   look for LevelDataN.xml (and everything else) in DIR before the built resources\n"
    "  --scale S         pixels per design point (more than 0.01, at most 2; default 0.25)\n"
    "  --columns N       cut the strip into N side-by-side columns (1 to 64; default 1)\n"
    "  --trace FILE      draw the car's path from a wobbity trace (JSON Lines with \"play\" records)\n"
    "  --out FILE.png    where to write the map (default LevelDataN.png)\n"
    "  --help            show this help\n"
    "  --version         show the version\n"
    "\n"
    "Exit status: 0 when the map is written, 1 when it cannot be, 2 for bad usage.\n";

constexpr std::int64_t kLargestLevel = 100000;
constexpr int kMostColumns = 64;

bool takePath(const std::string& text, const char* what, std::string& field, std::string& error) {
    if (text.empty()) {
        error = std::string(what) + " needs a non-empty value";
        return false;
    }
    field = text;
    return true;
}

bool takeScale(const std::string& text, float& scale, std::string& error) {
    double value = 0.0;
    // The range test is negated as a whole so that a NaN, which fails both comparisons, is refused
    // too.
    if (!cli::parseDecimal(text, value) || !(value > 0.01 && value <= 2.0)) {
        error = "--scale: '" + text + "' is not a scale (more than 0.01, at most 2)";
        return false;
    }
    scale = static_cast<float>(value);
    return true;
}

// Help and version are the caller's; an error is one line.
cli::Parsed parseArguments(const std::vector<std::string>& args, Options& o) {
    // The handlers write straight into o through references, so after an error it may be partly
    // filled.
    const std::vector<cli::Option> table = {
        {"--resources", true,
         [&](const std::string& v, std::string& e) { return takePath(v, "--resources", o.resourcesDir, e); }},
        {"--trace", true,
         [&](const std::string& v, std::string& e) { return takePath(v, "--trace", o.tracePath, e); }},
        {"--out", true,
         [&](const std::string& v, std::string& e) { return takePath(v, "--out", o.outPath, e); }},
        {"--scale", true, [&](const std::string& v, std::string& e) { return takeScale(v, o.scale, e); }},
        {"--columns", true,
         [&](const std::string& v, std::string& e) {
             std::int64_t columns = 0;
             if (!cli::takeInteger(v, 1, kMostColumns, "--columns", columns, e)) return false;
             o.columns = static_cast<int>(columns);
             return true;
         }},
    };
    const auto level = [&](const std::string& v, std::string& e) {
        // Zero can stand for "no level yet" because takeInteger accepts nothing below 1 here.
        if (o.level != 0) {
            e = "one LEVEL only, not '" + v + "' as well";
            return false;
        }
        std::int64_t number = 0;
        if (!cli::takeInteger(v, 1, kLargestLevel, "LEVEL", number, e)) return false;
        o.level = static_cast<int>(number);
        return true;
    };
    cli::Parsed parsed = cli::parse(args, table, level);
    // Help, version and errors leave before the level is asked for, so --help works without a
    // LEVEL.
    if (parsed.outcome != cli::Outcome::Run) return parsed;
    if (o.level == 0) return {cli::Outcome::Error, "no LEVEL given (see --help)"};
    // The default name contains the level number, so it can only be made once the parse has
    // succeeded.
    if (o.outPath.empty()) o.outPath = "LevelData" + std::to_string(o.level) + ".png";
    return parsed;
}

// Makes one area per fixture, so an obstacle with several fixtures gives several outlines, while
// one without a body gives none. Class and dormancy are those the obstacle has when the level has
// just been loaded. A fixture that is neither polygon nor edge gives an area without corners,
// which draws nothing.
void readAreas(GameLayer& layer, Level& level) {
    for (const auto& obstacle : layer.getObstacleArray()) {
        b2Body* body = obstacle->GetObstacleBody();
        if (!body) continue;
        for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
            TouchArea area{{},
                           obstacle->getObstacleClass(),
                           obstacle->isDormant(),
                           obstacle->getKind() && obstacle->getKind()->effect == ObstacleEffect::Checkpoint};
            if (f->GetType() == b2Shape::e_polygon) {
                const auto* box = static_cast<const b2PolygonShape*>(f->GetShape());
                for (int i = 0; i < box->m_count; ++i) {
                    // GetWorldPoint applies the body's position and angle, so turned boxes come
                    // out turned. The physics counts 32 points to a unit: x = 12 becomes 384, the
                    // middle of the 768-point level.
                    const b2Vec2 p = body->GetWorldPoint(box->m_vertices[i]);
                    area.corners.emplace_back(p.x * 32.0f, p.y * 32.0f);
                }
            } else if (f->GetType() == b2Shape::e_edge) {
                const auto* edge = static_cast<const b2EdgeShape*>(f->GetShape());
                for (const b2Vec2& v : {edge->m_vertex1, edge->m_vertex2}) {
                    const b2Vec2 p = body->GetWorldPoint(v);
                    area.corners.emplace_back(p.x * 32.0f, p.y * 32.0f);
                }
            }
            level.areas.push_back(area);
        }
    }
}

// Loads the level and reads it without advancing the run, so obstacles and car stand where they
// start. The layer is reached through the run, so everything needed is copied before the run goes
// out of scope.
Level readLevel(const levelcheck::RunSetup& setup, int number) {
    Level level;
    levelcheck::LevelRun run(setup, number);
    GameLayer* layer = run.layer();
    // Pictures are painted in the order they are collected, so the children must be in drawing
    // order first.
    layer->sortAllChildren();
    for (engine::Node* child : layer->getChildren()) {
        // Only the layer's direct children that are sprites with a texture are taken; labels,
        // plain nodes and sprites nested in other sprites are passed over.
        auto* sprite = dynamic_cast<engine::Sprite*>(child);
        if (!sprite || !sprite->getTexture()) continue;
        const engine::Size size = sprite->getContentSize();
        level.pictures.push_back({sprite->getTexture()->getPath(), sprite->getPosition(), size,
                                  sprite->isFlippedX(), sprite->getOpacity(), sprite->getRotation(),
                                  sprite->getLocalZOrder()});
        // Takes the position as the picture's centre, as MapPainter::picture does: a picture 200
        // high at y = 1000 reaches up to 1100.
        level.top = std::max(level.top, sprite->getPositionY() + size.height / 2.0f);
    }
    if (layer->getLevelEndPointer()->getFinishingLineSprite())
        level.finishY = layer->getEndSpritePosition().y;
    readAreas(*layer, level);
    return level;
}

// Searches each line as text instead of parsing JSON, so the keys must be written exactly as here,
// without spaces. A file that cannot be opened yields no points, and the map then has no path.
std::vector<TracePoint> readTrace(const std::string& path) {
    std::vector<TracePoint> points;
    std::ifstream in(path);
    std::string line;
    float lastGravity = 0.0f;
    while (std::getline(in, line)) {
        if (line.find("\"ev\":\"play\"") == std::string::npos) continue;
        const auto car = line.find("\"car\":[");
        const auto gravity = line.find("\"gravity\":[");
        if (car == std::string::npos) continue;
        char* end = nullptr;
        // The offsets 7 and 11 are the lengths of the searched keys with their opening bracket.
        // After x, end rests on the comma, and one further begins y.
        const float x = std::strtof(line.c_str() + car + 7, &end);
        const float y = std::strtof(end + 1, nullptr);
        // Only the first number of the gravity array counts; zero stands for a missing one.
        const float g =
            gravity == std::string::npos ? 0.0f : std::strtof(line.c_str() + gravity + 11, nullptr);
        if (x == 0.0f && y == 0.0f) continue;  // the car has no body in this frame
        // A tap shows as a change of sign against the last gravity that was not zero. The values
        // -5, 0, 5 mark the third point; the first nonzero value has nothing to be compared with
        // and marks none.
        points.push_back({x, y, lastGravity != 0.0f && g != 0.0f && (g > 0.0f) != (lastGravity > 0.0f)});
        if (g != 0.0f) lastGravity = g;
    }
    return points;
}

// Draws level points into one column of the strip at a time. setColumn chooses the column and must
// come before the drawing calls, since both the clip and at() depend on it. The painter owns the
// textures it loads but not the renderer, which must outlive it.
class MapPainter {
  public:
    MapPainter(SDL_Renderer* renderer, const Options& options, float columnHeight, int columnWidth)
        : m_renderer(renderer),
          m_options(options),
          m_columnHeight(columnHeight),
          m_columnWidth(columnWidth) {}
    ~MapPainter() {
        // Pictures that could not be loaded are kept in the map as null and need no destroying.
        for (auto& [name, texture] : m_textures)
            if (texture) SDL_DestroyTexture(texture);
    }

    void setColumn(int column) {
        m_column = column;
        // The clip takes in the ruler margin but not the gap. At scale 0.25 a column is 44 + 192 =
        // 236 pixels wide, so column 1 starts at pixel 244. Anything belonging to other columns is
        // cut off here, which lets callers draw the whole level each time.
        const SDL_Rect clip{column * (m_columnWidth + kColumnGap), 0, m_columnWidth,
                            static_cast<int>(std::ceil(m_columnHeight * m_options.scale))};
        SDL_RenderSetClipRect(m_renderer, &clip);
    }
    // A level point to a pixel of the current column.
    SDL_FPoint at(engine::Vec2 p) const {
        const float left = static_cast<float>(m_column * (m_columnWidth + kColumnGap) + kRulerWidth);
        // Level y grows upwards and pixel y downwards, hence the subtraction. With columns 1000
        // points high at scale 0.25, y = 1200 in column 1 lies 200 above its bottom and lands at
        // (1000 - 200) * 0.25 = 200 pixels. In column 0 the same point gives -50, outside the
        // clip.
        const float bottom = m_columnHeight * static_cast<float>(m_column);
        return {left + p.x * m_options.scale, (m_columnHeight - (p.y - bottom)) * m_options.scale};
    }

    void picture(const Placed& p) {
        SDL_Texture* texture = load(p.file);
        if (!texture) return;
        const SDL_FPoint centre = at(p.position);
        const SDL_FRect box{centre.x - p.size.width * m_options.scale / 2.0f,
                            centre.y - p.size.height * m_options.scale / 2.0f, p.size.width * m_options.scale,
                            p.size.height * m_options.scale};
        // Pictures of the same file share one texture, so the opacity is set before each copy, or
        // the previous picture's would carry over.
        SDL_SetTextureAlphaMod(texture, p.opacity);
        // Without a given centre SDL turns the picture about the middle of its box, which is the
        // sprite's position.
        SDL_RenderCopyExF(m_renderer, texture, nullptr, &box, p.rotation, nullptr,
                          p.flipped ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
    }

    void area(const TouchArea& a) {
        // Dormancy is tested before the class, so a dormant hazard is grey and not red.
        if (a.dormant) {
            SDL_SetRenderDrawColor(m_renderer, 150, 150, 150, 255);
        } else if (a.obstacleClass == Obstacle::kHazard) {
            SDL_SetRenderDrawColor(m_renderer, 230, 20, 20, 255);
        } else if (a.obstacleClass == Obstacle::kPickup) {
            SDL_SetRenderDrawColor(m_renderer, 240, 200, 0, 255);
        } else {
            SDL_SetRenderDrawColor(m_renderer, 30, 110, 255, 255);
        }
        std::vector<SDL_FPoint> points;
        for (const engine::Vec2& c : a.corners) points.push_back(at(c));
        // A box needs its first corner again to close the outline; an edge has two points and
        // stays a single line.
        if (points.size() > 2) points.push_back(points.front());
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            // The dashes are whole sides: a dormant box shows its first and third side, and a
            // dormant edge its only one.
            if (a.dormant && i % 2 == 1) continue;
            SDL_RenderDrawLineF(m_renderer, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y);
        }
    }

    void horizontal(float y, SDL_Color colour) {
        SDL_SetRenderDrawColor(m_renderer, colour.r, colour.g, colour.b, colour.a);
        const SDL_FPoint a = at({0.0f, y}), b = at({kDesignWidth, y});
        SDL_RenderDrawLineF(m_renderer, a.x, a.y, b.x, b.y);
    }

    void path(const std::vector<TracePoint>& points) {
        SDL_SetRenderDrawColor(m_renderer, 220, 0, 220, 255);
        // Joins neighbouring points with straight lines, also across frames that readTrace left
        // out. Fewer than two points draw no line.
        for (std::size_t i = 1; i < points.size(); ++i) {
            const SDL_FPoint a = at({points[i - 1].x, points[i - 1].y}), b = at({points[i].x, points[i].y});
            SDL_RenderDrawLineF(m_renderer, a.x, a.y, b.x, b.y);
        }
        for (const TracePoint& p : points) {
            if (!p.tapped) continue;
            const SDL_FPoint c = at({p.x, p.y});
            // The dots are 6 pixels wide at every scale, and come after the lines so that they lie
            // on top.
            const SDL_FRect dot{c.x - 3.0f, c.y - 3.0f, 6.0f, 6.0f};
            SDL_RenderFillRectF(m_renderer, &dot);
        }
    }

    // Seconds of play without speed pads: the car is released after the one-second countdown.
    void ruler(TTF_Font* font, float top) {
        SDL_SetRenderDrawColor(m_renderer, 40, 40, 40, 255);
        const float start = GameConstants::kDefaultStart.y;
        // Second 1 is the starting height, because the car stands still during the countdown.
        // Second 5 is therefore 4 * 896 = 3584 points above the start, not five times the climb.
        for (int second = 1; start + static_cast<float>(second - 1) * kClimbPointsPerSecond <= top;
             ++second) {
            const SDL_FPoint p = at({0.0f, start + static_cast<float>(second - 1) * kClimbPointsPerSecond});
            // Marks reach left from the level's edge into the ruler margin; each fifth is longer
            // and carries a label, if there is a font.
            const float length = second % 5 == 0 ? 14.0f : 7.0f;
            SDL_RenderDrawLineF(m_renderer, p.x - length, p.y, p.x, p.y);
            if (second % 5 == 0 && font)
                label(font, std::to_string(second) + " s", p.x - kRulerWidth + 2.0f, p.y);
        }
    }

    // Here x is the text's left edge and y its middle height, both in pixels. Surface and texture
    // are made for this one call and freed again; if either cannot be made, the label is left out.
    void label(TTF_Font* font, const std::string& text, float x, float y) {
        SDL_Surface* surface = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{20, 20, 20, 255});
        if (!surface) return;
        if (SDL_Texture* texture = SDL_CreateTextureFromSurface(m_renderer, surface)) {
            const SDL_FRect box{x, y - static_cast<float>(surface->h) / 2.0f, static_cast<float>(surface->w),
                                static_cast<float>(surface->h)};
            SDL_RenderCopyF(m_renderer, texture, nullptr, &box);
            SDL_DestroyTexture(texture);
        }
        SDL_FreeSurface(surface);
    }

  private:
    SDL_Texture* load(const std::string& file) {
        auto it = m_textures.find(file);
        if (it != m_textures.end()) return it->second;
        const std::string full = engine::FileUtils::getInstance()->fullPathForFilename(file);
        SDL_Texture* texture = full.empty() ? nullptr : IMG_LoadTexture(m_renderer, full.c_str());
        if (texture) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        // A failed load is remembered too, so a missing picture is not looked up again for every
        // placement and column.
        m_textures[file] = texture;
        return texture;
    }

    SDL_Renderer* m_renderer;
    // A reference, so the options must live as long as the painter.
    const Options& m_options;
    float m_columnHeight;
    int m_columnWidth;
    int m_column = 0;
    std::map<std::string, SDL_Texture*> m_textures;
};

// Paints the whole level once per column and leaves the cutting to the clip, so a picture across a
// column boundary shows its parts in both. Later calls cover earlier ones: touch areas lie over
// the pictures, and the path over both.
void paint(MapPainter& painter, const Level& level, const std::vector<TracePoint>& trace, TTF_Font* font,
           int columns) {
    for (int column = 0; column < columns; ++column) {
        painter.setColumn(column);
        painter.ruler(font, level.top);
        for (const Placed& p : level.pictures) painter.picture(p);
        for (const TouchArea& a : level.areas) painter.area(a);
        if (level.finishY >= 0.0f) painter.horizontal(level.finishY - kFinishReach, {0, 170, 0, 255});
        painter.path(trace);
        // A second pass over the areas, so that the path cannot cover the checkpoint labels. Each
        // label sits 12 pixels above its area's first corner.
        for (const TouchArea& a : level.areas) {
            if (a.checkpoint && font && !a.corners.empty()) {
                const SDL_FPoint p = painter.at(a.corners.front());
                painter.label(font, "CP", p.x, p.y - 12.0f);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    const cli::Parsed parsed = parseArguments(std::vector<std::string>(argv + 1, argv + argc), options);
    if (const std::optional<int> status = cli::earlyExit(parsed, "level_map", kUsage)) return *status;
    engine::setMinimumLogLevel(engine::LogLevel::Warning);
    // Standard output leads nowhere from here on, so later messages have to go to stderr.
    std::fflush(stdout);
    std::freopen("/dev/null", "w", stdout);  // the game's own chatter
    char scratch[] = "/tmp/wobbity-level-map-XXXXXX";
    if (!::mkdtemp(scratch)) return 1;
    levelcheck::RunSetup setup;
    if (!options.resourcesDir.empty()) setup.searchPaths.push_back(options.resourcesDir);
    setup.searchPaths.push_back(WOBBITY_RESOURCES_DIR);
    // Whatever the game stores goes into the scratch folder, which is removed at the end.
    setup.settingsDir = scratch;
    const Level level = readLevel(setup, options.level);
    const std::vector<TracePoint> trace =
        options.tracePath.empty() ? std::vector<TracePoint>{} : readTrace(options.tracePath);

    // Leaves 40 points of space above the highest picture.
    const float height = level.top + 40.0f;
    // Rounded up so that the columns together cover the full height: 10000 points in 3 columns
    // make 3334 each.
    const float columnHeight = std::ceil(height / static_cast<float>(options.columns));
    const int columnWidth = kRulerWidth + static_cast<int>(std::ceil(kDesignWidth * options.scale));
    // Gaps stand only between columns: 3 columns of 236 pixels with 2 gaps of 8 are 724 wide.
    const int width = options.columns * columnWidth + (options.columns - 1) * kColumnGap;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(
        0, width, static_cast<int>(std::ceil(columnHeight * options.scale)), 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface || TTF_Init() != 0) {
        std::fprintf(stderr, "level_map: %s\n", SDL_GetError());
        return 1;
    }
    // The software renderer draws straight into the surface, so no window is needed and the
    // surface can be saved afterwards.
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, 235, 240, 245, 255);
    SDL_RenderClear(renderer);
    const std::string fontPath = engine::FileUtils::getInstance()->fullPathForFilename("Almonte.ttf");
    // Without the font the map is still drawn, only without its labels.
    TTF_Font* font = fontPath.empty() ? nullptr : TTF_OpenFont(fontPath.c_str(), 12);
    {
        // The inner block ends the painter before the renderer is destroyed; its destructor would
        // otherwise touch textures that had gone with the renderer.
        MapPainter painter(renderer, options, columnHeight, columnWidth);
        paint(painter, level, trace, font, options.columns);
    }
    // SDL may hold drawing commands back in a batch; presenting carries them out before the
    // surface is saved.
    SDL_RenderPresent(renderer);
    // The result is kept and judged only after the clean-up, so a failed save still frees
    // everything and removes the scratch folder.
    const int saved = IMG_SavePNG(surface, options.outPath.c_str());
    // The font has to be closed while SDL_ttf is still running.
    if (font) TTF_CloseFont(font);
    TTF_Quit();
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    if (saved != 0) {
        std::fprintf(stderr, "level_map: %s: %s\n", options.outPath.c_str(), IMG_GetError());
        return 1;
    }
    return 0;
}
