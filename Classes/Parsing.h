// Reads one level file ("LevelData<n>.xml") and has the walls, obstacles and
// finish line made in document order while it reads. Keeps nothing afterwards.
#pragma once

#include <map>
#include <string>

#include "engine/base.h"
#include "engine/geometry.h"
#include "engine/xml.h"

class GameLayer;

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

  private:
    std::string m_path;
    GameLayer* m_gameLayer;  // not owned
};
