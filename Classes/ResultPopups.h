// The four pop-ups over a level (pause, level failed, level complete, game
// complete): a translucent backdrop and one menu of pictures, buttons and the
// score, each piece with its entrance.
#pragma once

#include <vector>

namespace engine {
class Menu;
class Sprite;
}  // namespace engine
class GameLayer;

class ResultPopups {
  public:
    static engine::Sprite* createBackdrop();
    static engine::Menu* createPausePopup(GameLayer& layer);
    static engine::Menu* createFailedPopup(GameLayer& layer);
    static engine::Menu* createCompletePopup(GameLayer& layer);
    static engine::Menu* createGameCompletePopup(GameLayer& layer);
    // Every picture the pop-ups show: a level loads them ahead (decoding
    // them on the frame that ends the level would stall it).
    static const std::vector<const char*>& pictureFiles();
    // The words of their text buttons. The first layout of a font at a size
    // takes milliseconds (the font is opened and its glyphs drawn), so the
    // countdown lays each out once (warmButtonText) and the pop-up finds
    // them ready.
    static const std::vector<const char*>& buttonWords();
    static void warmButtonText(const char* words);
};
