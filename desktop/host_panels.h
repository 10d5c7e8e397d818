// The panels the desktop host shows over the running screen, in the game's own
// pictures and font: the quit question and the board of best scores.
//
// A panel is a node like any pop-up of the game, added on top of the running
// scene, so the frame loop runs on beneath it (music, resizing, fullscreen, a
// headless run's screenshots) and it works wherever the game draws. Its
// buttons sit in a modal menu: it claims every touch and click, and the
// keyboard focus (arrows, Tab, Enter, Space, a pad) stays on its buttons. The
// back key (Escape, a pad's B) answers "no" or closes the board, and goes no
// further. Not a dialog of the system: nothing here blocks or needs one.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/event.h"
#include "engine/scene.h"

namespace engine {
class Menu;
class MenuItem;
}  // namespace engine

namespace desktop {

class HostPanel : public engine::Layer {
  public:
    // "Quit Wobbity?" with Yes and No (the focus starts on No); onQuit runs on Yes.
    // Null when no scene runs. A panel already up stays, and is returned.
    static HostPanel* showQuitQuestion(std::function<void()> onQuit);
    // The best scores, best first (at most ten shown), and a back button.
    static HostPanel* showBestScores(const std::vector<int>& scores);
    // The panel over the running scene, or null.
    static HostPanel* current();

    const char* getClassName() const override { return "HostPanel"; }
    // Takes the panel off the screen (its buttons and listeners go with it).
    void close();
    engine::Menu* getMenu() const { return m_menu; }

  private:
    HostPanel();
    static HostPanel* open(HostPanel* panel);
    void addTitle(const std::string& text, engine::Vec2 at, float size);
    engine::MenuItem* addTextButton(const std::string& text, engine::Vec2 at, std::function<void()> handler);
    void onBackKey(engine::Event* event);

    engine::Menu* m_menu = nullptr;  // a child
    std::function<void()> m_onBack;
};

}  // namespace desktop
