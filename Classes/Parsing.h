// Reads one level file ("LevelData<n>.xml") and has the walls, obstacles and
// finish line made in document order while it reads. Keeps nothing afterwards.
#pragma once

#include <map>
#include <string>

#include "engine/base.h"
#include "engine/geometry.h"
#include "engine/xml.h"

class GameLayer;
class Obstacle;

// The number of the level file read last.
extern int curLevelNo;

// The value under key, or "" when the map is null or has no such key.
const char* valueForKey(const char* key, const std::map<std::string, std::string>* attributes);

class Parsing : public engine::Ref, public engine::SAXDelegator {
  public:
    Parsing(int levelNumber, GameLayer* gameLayer);
    ~Parsing() override = default;

    bool parseXmlFile(const std::string& path);
    bool parseXMLFileName(const char* path);
    void startElement(const std::string& name, const engine::XmlAttributes& attributes) override;
    void endElement(const std::string&) override {}
    void textHandler(const std::string&) override {}

    // Level units to points, as the level files mean them.
    static engine::Vec2 toPoints(const char* x, const char* y);

    // A real level has a few hundred assets and pieces; these keep a hostile
    // file from making millions of sprites and bodies.
    static constexpr int kMaxAssets = 1000;
    static constexpr int kMaxWallPieces = 1000;       // in one wall
    static constexpr int kMaxLevelWallPieces = 2000;  // in all the walls of a level

    // An integer attribute as the C library reads one (white space, a sign,
    // digits up to the first other character, none giving 0), held to the
    // range of an int.
    static int readInteger(const char* text);
    // Why a wall of this "Type" text is not built, or "" when it is: fewer
    // than one piece (it would be an invisible ledge the car rests on for
    // good), or past the limits with `levelPieces` already in the level.
    static std::string wallRefusal(const char* typeText, int levelPieces);

  private:
    // False (with a log line) when the asset would pass a limit; wallPieces is
    // a wall's "Type" text.
    bool withinLimits(const std::string& type, const char* wallPieces);
    // Warns of a subway entrance that is not followed by its exit.
    void noteSubway(const Obstacle* made);
    void warnEntranceWithoutExit();

    std::string m_path;
    GameLayer* m_gameLayer;  // not owned
    int m_assetCount = 0;
    int m_wallPieceCount = 0;
    int m_entranceLine = 0;  // of the last obstacle made, when it was a subway entrance
};
