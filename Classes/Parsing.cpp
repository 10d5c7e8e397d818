#include "Parsing.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "GameLayer.h"
#include "LevelEnd.h"
#include "Obstacle.h"
#include "ObstacleManager.h"
#include "VerticalWall.h"
#include "engine/files.h"
#include "engine/log.h"

using namespace engine;

int curLevelNo = 0;

const char* valueForKey(const char* key, const std::map<std::string, std::string>* attributes) {
    if (!attributes) return "";
    auto it = attributes->find(key);
    return it == attributes->end() ? "" : it->second.c_str();
}

Parsing::Parsing(int levelNumber, GameLayer* gameLayer) : m_gameLayer(gameLayer) {
    curLevelNo = levelNumber;
    char name[32];
    std::snprintf(name, sizeof name, "LevelData%d.xml", levelNumber);
    m_path = FileUtils::getInstance()->fullPathForFilename(name);
    parseXmlFile(m_path);
    if (m_entranceLine > 0) warnEntranceWithoutExit();
}

// An exit belongs to the entrance listed just before it.
void Parsing::noteSubway(const Obstacle* made) {
    if (!made) return;
    const int type = made->getObstacleType();
    if (m_entranceLine > 0 && type != kSubwayExit) warnEntranceWithoutExit();
    m_entranceLine = type == kSubwayEntrance ? getCurrentLine() : 0;
}

void Parsing::warnEntranceWithoutExit() {
    engine::logWarning(
        "LevelData%d.xml: line %d: a subway entrance (17) without its exit (18) listed right after it; "
        "it brings the car back onto itself once and then lets it climb on",
        curLevelNo, m_entranceLine);
    m_entranceLine = 0;
}

bool Parsing::parseXmlFile(const std::string& path) {
    engine::log("\nPATH =%s\n", path.c_str());
    return parseXMLFileName(path.c_str());
}

bool Parsing::parseXMLFileName(const char* path) {
    if (!path || !*path) return false;  // the file utilities have named the missing level
    SAXParser parser;
    if (!parser.init("UTF-8")) return false;
    parser.setDelegator(this);
    return parser.parse(path);
}

Vec2 Parsing::toPoints(const char* x, const char* y) {
    const auto levelX = static_cast<float>(std::strtod(x, nullptr));
    const auto levelY = static_cast<float>(std::strtod(y, nullptr));
    return {levelX * 768.0f / 320.0f, levelY * 1024.0f / 480.0f};
}

void Parsing::startElement(const std::string& name, const XmlAttributes& attributes) {
    engine::log("\n Parsing::startElement \n");
    if (name != "Asset") return;
    // The first of a repeated name counts.
    const auto value = [&attributes](const char* key) -> const char* {
        for (const auto& [k, v] : attributes) {
            if (k == key) return v.c_str();
        }
        return "";
    };
    const std::string type = value("AssetType");
    if (type != "Wall" && type != "Obstacle" && type != "EndLine") return;
    const Vec2 point = toPoints(value("PosX1"), value("PosY1"));
    // A position that is not a finite number would poison the physics world.
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
        const char* key = std::isfinite(point.x) ? "PosY1" : "PosX1";
        engine::logWarning("LevelData%d.xml: line %d: %s \"%s\" is not a finite number; asset skipped",
                           curLevelNo, getCurrentLine(), key, value(key));
        return;
    }
    const auto integer = [&](const char* key) {
        return static_cast<int>(std::strtol(value(key), nullptr, 10));
    };
    if (!withinLimits(type, type == "Wall" ? integer("Type") : 0)) return;
    if (type == "Wall") {
        m_gameLayer->getWallManager()->createWallwithBody(point, integer("Type"), integer("Flip_Type"));
    } else if (type == "Obstacle") {
        noteSubway(m_gameLayer->getObstacleManagerPointer()->createObstacleWithType(point, integer("Type"),
                                                                                    integer("Flip_Type")));
    } else if (type == "EndLine") {
        m_gameLayer->getLevelEndPointer()->createEndSprite(point);
    }
}

bool Parsing::withinLimits(const std::string& type, int pieceCount) {
    if (++m_assetCount > kMaxAssets) {
        if (m_assetCount == kMaxAssets + 1) {
            engine::logWarning("LevelData%d.xml: line %d: more than %d assets; the rest are skipped",
                               curLevelNo, getCurrentLine(), kMaxAssets);
        }
        return false;
    }
    if (type != "Wall" || pieceCount <= 0) return true;
    if (pieceCount > kMaxWallPieces || pieceCount > kMaxLevelWallPieces - m_wallPieceCount) {
        engine::logWarning(
            "LevelData%d.xml: line %d: a wall of %d pieces is over the limit (%d a wall, %d a "
            "level); wall skipped",
            curLevelNo, getCurrentLine(), pieceCount, kMaxWallPieces, kMaxLevelWallPieces);
        return false;
    }
    m_wallPieceCount += pieceCount;
    return true;
}
