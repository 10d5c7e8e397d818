/*
 * Reads a level file into a list of assets and collects what is wrong with it as messages, rather
 * than stopping at the first. readLevelFile runs the SAX parser, whose callbacks in Reader check
 * each Asset's attributes and append it in file order. The walls are then checked against a
 * running count of pieces, and the obstacles against their neighbours in the list, with the link
 * rules taken from ObstacleCatalogue. Both stages append to the same list of problems.
 */
#include "level_rules.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "Obstacle.h"
#include "Parsing.h"
#include "engine/xml.h"

namespace levelcheck {

namespace {

// Compared with entrance y minus exit y, and the limit itself is refused: an entrance at 500 with
// its exit at 200 is a problem, with its exit at 201 it is not.
constexpr float kDroppedBelow = 300.0f;  // level units (640 points)

// A null asset or a type missing from the catalogue gives false, so checkLinks can pass the
// missing neighbour of the first or last obstacle as it is.
bool isEntrance(const LevelAsset* asset) {
    const ObstacleKind* kind = asset ? ObstacleCatalogue::find(asset->type) : nullptr;
    return kind && kind->effect == ObstacleEffect::SubwayEntrance;
}

ObstacleLink linkOf(const LevelAsset* asset) {
    const ObstacleKind* kind = asset ? ObstacleCatalogue::find(asset->type) : nullptr;
    return kind ? kind->link : ObstacleLink::None;
}

bool isExit(const LevelAsset* asset) {
    return linkOf(asset) == ObstacleLink::ExitOfPrevious;
}

// "15, 24, 25 or 26": the types of the catalogue that `pick` picks.
template <typename Pick>
std::string typesWhere(Pick pick) {
    std::vector<int> types;
    for (const ObstacleKind& kind : ObstacleCatalogue::kinds())
        if (pick(kind)) types.push_back(kind.type);
    std::string text;
    for (std::size_t i = 0; i < types.size(); ++i) {
        if (i > 0) text += i + 1 == types.size() ? " or " : ", ";
        text += std::to_string(types[i]);
    }
    return text;
}

// Built from the catalogue on the first call and kept, so the messages follow the catalogue
// without a list of numbers here.
const std::string& entranceTypes() {
    static const std::string text =
        typesWhere([](const ObstacleKind& k) { return k.effect == ObstacleEffect::SubwayEntrance; });
    return text;
}
const std::string& exitTypes() {
    static const std::string text =
        typesWhere([](const ObstacleKind& k) { return k.link == ObstacleLink::ExitOfPrevious; });
    return text;
}
const std::string& eyeTypes() {
    static const std::string text =
        typesWhere([](const ObstacleKind& k) { return k.link == ObstacleLink::WakesPrevious; });
    return text;
}
const std::string& dormantTypes() {
    static const std::string text = typesWhere([](const ObstacleKind& k) { return k.dormant; });
    return text;
}

std::string at(int line) {
    return "line " + std::to_string(line) + ": ";
}

// The whole text must be a finite number: the game reads "12abc" as 12, which hides typing slips.
bool strictNumber(const std::string& text, float& value) {
    // Empty text is refused first: strtod would stop at its end at once, and the test below would
    // take it for a 0.
    if (text.empty()) return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it, so an old ERANGE would refuse a
    // good number.
    errno = 0;
    const double number = std::strtod(text.c_str(), &end);
    if (*end != '\0' || errno == ERANGE || !std::isfinite(number)) return false;
    value = static_cast<float>(number);
    return true;
}

bool strictInteger(const std::string& text, int& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    // A number too long for strtol comes back as the largest or smallest long, so the range test
    // refuses it too, and the cast to int fits.
    if (*end != '\0' || number < -1000000 || number > 1000000) return false;
    value = static_cast<int>(number);
    return true;
}

// A sign and digits only, of any length.
bool wholeNumberText(const std::string& text) {
    const std::size_t start = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (start == text.size()) return false;
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

class Reader : public engine::SAXDelegator {
  public:
    explicit Reader(LevelFile& file) : m_file(file) {}

    void startElement(const std::string& name, const engine::XmlAttributes& attributes) override {
        if (name != "Asset") return;
        LevelAsset asset;
        asset.line = getCurrentLine();
        // An attribute left out stays empty, which the number checks below refuse, except for
        // Flip_Type, where empty keeps the asset's default.
        std::string x, y, type, flip;
        for (const auto& [key, value] : attributes) {
            if (key == "AssetType") asset.assetType = value;
            if (key == "PosX1") x = value;
            if (key == "PosY1") y = value;
            if (key == "Type") type = value;
            if (key == "Flip_Type") flip = value;
        }
        const std::string where = at(asset.line);
        if (asset.assetType != "Wall" && asset.assetType != "Obstacle" && asset.assetType != "EndLine") {
            problem(where + "AssetType \"" + asset.assetType + "\" is none of Wall, Obstacle, EndLine");
            return;
        }
        if (!strictNumber(x, asset.x)) problem(where + "PosX1 \"" + x + "\" is not a number");
        if (!strictNumber(y, asset.y)) problem(where + "PosY1 \"" + y + "\" is not a number");
        asset.typeText = type;
        if (asset.assetType != "EndLine") {
            // A wall's count of any size is judged by the game's own wall rule below.
            const bool wallCount = asset.assetType == "Wall" && wholeNumberText(type);
            // strictInteger runs first, so asset.type is set whenever the text is in range. A wall
            // with Type "5000000" fails it but passes as a count, and keeps its text for
            // checkWall.
            if (!strictInteger(type, asset.type) && !wallCount)
                problem(where + "Type \"" + type + "\" is not a whole number");
            if (!flip.empty() && !strictInteger(flip, asset.flip))
                problem(where + "Flip_Type \"" + flip + "\" is not a whole number");
        }
        // Added even when a number was bad: leaving out an obstacle would give its neighbours a
        // different previous or following one and cause false link problems.
        m_file.assets.push_back(asset);
    }
    void endElement(const std::string&) override {}
    void textHandler(const std::string&) override {}

    void problem(const std::string& text) { m_file.problems.push_back(text); }

  private:
    LevelFile& m_file;
};

// The game's own refusal, so the checker and the game say the same; levelPieces
// counts the pieces of the walls the game builds.
void checkWall(const LevelAsset& wall, int& levelPieces, LevelFile& file) {
    // The text is passed on, not wall.type, which is not set for a count outside strictInteger's
    // range. A refused wall adds nothing to levelPieces, so the walls after it are judged against
    // the accepted ones.
    const std::string refusal = Parsing::wallRefusal(wall.typeText.c_str(), levelPieces);
    if (refusal.empty()) {
        levelPieces += Parsing::readInteger(wall.typeText.c_str());
    } else {
        file.problems.push_back(at(wall.line) + refusal);
    }
    if (wall.flip < 0 || wall.flip > 2)
        file.problems.push_back(at(wall.line) + "wall kind (Flip_Type) " + std::to_string(wall.flip) +
                                " has no faces; use 0, 1 or 2");
}

// Links are made by list order among the obstacles only.
void checkLinks(const std::vector<const LevelAsset*>& obstacles, LevelFile& file) {
    // A waker comes after what it wakes, so the first loop marks obstacles by index and the second
    // reports the dormant ones left unmarked.
    std::vector<bool> woken(obstacles.size(), false);
    for (std::size_t i = 0; i < obstacles.size(); ++i) {
        const LevelAsset& o = *obstacles[i];
        const std::string where = at(o.line);
        const LevelAsset* previous = i > 0 ? obstacles[i - 1] : nullptr;
        const LevelAsset* following = i + 1 < obstacles.size() ? obstacles[i + 1] : nullptr;
        // An unknown type gets this one problem but stays in the list as a neighbour: an entrance
        // right before it still lacks its exit.
        if (!Obstacle::isKnownType(o.type)) {
            file.problems.push_back(where + "obstacle type " + std::to_string(o.type) +
                                    " is not in the catalogue");
            continue;
        }
        if (isEntrance(&o) && !isExit(following))
            file.problems.push_back(where + "a subway entrance (" + entranceTypes() +
                                    ") must be followed by its exit (" + exitTypes() + ")");
        if (isExit(&o) && !isEntrance(previous))
            file.problems.push_back(where + "a subway exit (" + exitTypes() +
                                    ") must come right after its entrance (" + entranceTypes() + ")");
        // The game drops what lies this far below the car, so the car never comes out there.
        if (isExit(&o) && isEntrance(previous) && previous->y - o.y >= kDroppedBelow)
            file.problems.push_back(where + "a subway exit (" + exitTypes() +
                                    ") 300 or more below its entrance is gone before "
                                    "the car comes out of it");
        if (linkOf(&o) == ObstacleLink::WakesPrevious) {
            if (!previous || !Obstacle::isDormantType(previous->type))
                file.problems.push_back(where + "a monster eye (" + eyeTypes() +
                                        ") must come right after a dormant obstacle (" + dormantTypes() +
                                        ")");
            else
                woken[i - 1] = true;
        }
        if (linkOf(&o) == ObstacleLink::WakesGroup) {
            // The size test comes before i - back is formed, which would wrap below zero: with a
            // group of five, a matrix at index 5 looks at 4 down to 0, and one at index 4 is
            // refused without a look.
            bool allDormant = i >= Obstacle::kWakeGroupSize;
            for (std::size_t back = 1; allDormant && back <= Obstacle::kWakeGroupSize; ++back)
                allDormant = Obstacle::isDormantType(obstacles[i - back]->type);
            if (!allDormant) {
                file.problems.push_back(where + "a colour matrix (" + std::to_string(o.type) +
                                        ") must come right after the five dormant obstacles it wakes");
            } else {
                // Marked only as a full group; otherwise its dormant obstacles are reported below
                // as well, unless an eye woke them.
                for (std::size_t back = 1; back <= Obstacle::kWakeGroupSize; ++back) woken[i - back] = true;
            }
        }
    }
    for (std::size_t i = 0; i < obstacles.size(); ++i) {
        if (Obstacle::isDormantType(obstacles[i]->type) && !woken[i])
            file.problems.push_back(at(obstacles[i]->line) + "dormant obstacle " +
                                    std::to_string(obstacles[i]->type) + " is woken by no eye or matrix");
    }
}

}  // namespace

LevelFile readLevelFile(const std::string& path) {
    LevelFile file;
    Reader reader(file);
    engine::SAXParser parser;
    if (!parser.init("UTF-8")) {
        file.problems.push_back("the XML reader could not start");
        return file;
    }
    parser.setDelegator(&reader);
    // Assets and problems gathered before a parse error stay in file, but the wall, finish line
    // and link checks are skipped.
    if (!parser.parse(path)) {
        file.problems.push_back("not a readable level file: " + parser.lastError());
        return file;
    }
    // These pointers go into file.assets, so nothing may be added to it until checkLinks is done;
    // the checks append to problems alone.
    std::vector<const LevelAsset*> obstacles;
    int finishLines = 0;
    int wallPieces = 0;
    for (const LevelAsset& asset : file.assets) {
        if (asset.assetType == "Wall") checkWall(asset, wallPieces, file);
        if (asset.assetType == "Obstacle") obstacles.push_back(&asset);
        if (asset.assetType == "EndLine") ++finishLines;
    }
    if (finishLines != 1)
        file.problems.push_back("a level needs exactly one finish line (EndLine), this one has " +
                                std::to_string(finishLines));
    checkLinks(obstacles, file);
    return file;
}

}  // namespace levelcheck
