/*
 * Builds a level while its XML is still being read. The constructor finds the file and runs the
 * parser, which calls startElement back for its elements. An accepted asset goes straight to the
 * wall manager, obstacle manager or level end of the GameLayer, so those have to exist before a
 * Parsing is constructed. Between elements only the asset and piece totals and the line of an
 * unpaired subway entrance are carried along.
 */
#include "Parsing.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "GameConstants.h"
#include "GameLayer.h"
#include "LevelEnd.h"
#include "Obstacle.h"
#include "ObstacleManager.h"
#include "VerticalWall.h"
#include "engine/files.h"
#include "engine/log.h"

using namespace engine;

int curLevelNo = 0;

// The pointer returned for a found key points into the map's own string, so it lasts only as long
// as that entry stays unchanged.
const char* valueForKey(const char* key, const std::map<std::string, std::string>* attributes) {
    if (!attributes) return "";
    auto it = attributes->find(key);
    return it == attributes->end() ? "" : it->second.c_str();
}

// The number is stored before parsing because the warnings logged on the way name the level by it.
Parsing::Parsing(int levelNumber, GameLayer* gameLayer) : m_gameLayer(gameLayer) {
    curLevelNo = levelNumber;
    char name[32];
    std::snprintf(name, sizeof name, "LevelData%d.xml", levelNumber);
    m_path = FileUtils::getInstance()->fullPathForFilename(name);
    parseXmlFile(m_path);
    // An entrance that is the last obstacle has no later one to reveal the missing exit, so it is
    // checked here.
    if (m_entranceLine > 0) warnEntranceWithoutExit();
}

// An exit belongs to the entrance listed just before it.
void Parsing::noteSubway(const Obstacle* made) {
    // An obstacle that was not made leaves the pending entrance alone: entrance, unknown type,
    // exit still counts as a pair.
    if (!made) return;
    const ObstacleKind* kind = made->getKind();
    const bool isExit = kind && kind->link == ObstacleLink::ExitOfPrevious;
    // With two entrances and then an exit, the second entrance triggers the warning for the first
    // and then becomes the pending one.
    if (m_entranceLine > 0 && !isExit) warnEntranceWithoutExit();
    m_entranceLine = kind && kind->effect == ObstacleEffect::SubwayEntrance ? getCurrentLine() : 0;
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

// Text without a number reads as 0, while "nan", "inf" or 1e999 come out as not finite;
// startElement has to check the result before using it.
Vec2 Parsing::toPoints(const char* x, const char* y) {
    const auto levelX = static_cast<float>(std::strtod(x, nullptr));
    const auto levelY = static_cast<float>(std::strtod(y, nullptr));
    return {GameConstants::levelToPointsX(levelX), GameConstants::levelToPointsY(levelY)};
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
    // Other asset types leave here, before withinLimits, and so use up none of the asset limit.
    if (type != "Wall" && type != "Obstacle" && type != "EndLine") return;
    const Vec2 point = toPoints(value("PosX1"), value("PosY1"));
    // A position that is not a finite number would poison the physics world.
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
        // When both coordinates are bad, only PosX1 is named.
        const char* key = std::isfinite(point.x) ? "PosY1" : "PosX1";
        engine::logWarning("LevelData%d.xml: line %d: %s \"%s\" is not a finite number; asset skipped",
                           curLevelNo, getCurrentLine(), key, value(key));
        return;
    }
    const auto integer = [&](const char* key) { return readInteger(value(key)); };
    // Runs before anything is created, because it also books the asset and its pieces.
    if (!withinLimits(type, type == "Wall" ? value("Type") : "")) return;
    if (type == "Wall") {
        // For a wall "Type" is the number of pieces; for an obstacle it is the catalogue type.
        m_gameLayer->getWallManager()->createWallwithBody(point, integer("Type"), integer("Flip_Type"));
    } else if (type == "Obstacle") {
        noteSubway(m_gameLayer->getObstacleManagerPointer()->createObstacleWithType(point, integer("Type"),
                                                                                    integer("Flip_Type")));
    } else if (type == "EndLine") {
        m_gameLayer->getLevelEndPointer()->createEndSprite(point);
    }
}

int Parsing::readInteger(const char* text) {
    errno = 0;
    const long long number = std::strtoll(text, nullptr, 10);
    // Past the range of an int it saturates, so 4294967297 can never read as 1.
    if (number > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (number < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(number);
}

// Works on the long long rather than on readInteger's result, so the message shows the number the
// file holds and not one cut to the int range.
std::string Parsing::wallRefusal(const char* typeText, int levelPieces) {
    errno = 0;
    const long long count = std::strtoll(typeText, nullptr, 10);
    // The count as written when it does not fit a long long either.
    const std::string shown = errno == ERANGE ? std::string(typeText) : std::to_string(count);
    if (count < 1) {
        return "a wall needs at least one piece, this one has " + shown + "; wall skipped";
    }
    // Subtracting from the limit avoids adding to a count that may be near the top of its range.
    // With 1500 pieces in the level, 500 more pass and 501 are refused.
    if (count > kMaxWallPieces || count > kMaxLevelWallPieces - levelPieces) {
        return "a wall of " + shown + (count == 1 ? " piece" : " pieces") + " is over the limit (" +
               std::to_string(kMaxWallPieces) + " a wall, " + std::to_string(kMaxLevelWallPieces) +
               " a level); wall skipped";
    }
    return "";
}

// Counts as well as checks, so it must be called once per asset. A refused wall still counts as an
// asset but adds no pieces.
bool Parsing::withinLimits(const std::string& type, const char* wallPieces) {
    if (++m_assetCount > kMaxAssets) {
        // The count keeps rising past the limit, so only asset 1001 logs the warning and later
        // ones are dropped silently.
        if (m_assetCount == kMaxAssets + 1) {
            engine::logWarning("LevelData%d.xml: line %d: more than %d assets; the rest are skipped",
                               curLevelNo, getCurrentLine(), kMaxAssets);
        }
        return false;
    }
    if (type != "Wall") return true;
    const std::string refusal = wallRefusal(wallPieces, m_wallPieceCount);
    if (!refusal.empty()) {
        engine::logWarning("LevelData%d.xml: line %d: %s", curLevelNo, getCurrentLine(), refusal.c_str());
        return false;
    }
    // The count is between 1 and 1000 here, so readInteger returns it unclamped and the total
    // stays within 2000.
    m_wallPieceCount += readInteger(wallPieces);
    return true;
}
