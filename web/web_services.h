// The host's services in a web page: the desktop's, less what a page must not
// do. Every request is still written to the trace. The exit question is never
// asked (a page is closed with its tab); the best scores are kept in the
// settings folder (so they last with the settings) and shown on the game's own
// panel as on the desktop, and after each kept score the folder is copied to
// the browser's lasting storage. The capture switch answers "capture off", as
// on the desktop. Scripted runs do exactly what `wobbity --headless` does.
#pragma once

#include <functional>
#include <string>

#include "desktop_services.h"

namespace web {

class WebServices : public desktop::DesktopInterfaceManager {
  public:
    WebServices(bool headless, std::string dataFolder, std::function<void()> storeFolder);

    void showExitPopUp() override;
    void SubmitScore(int leaderboardNumber, int score) override;

  protected:
    ~WebServices() = default;

  private:
    bool m_headless;
    std::function<void()> m_storeFolder;
};

// Installs the web services as the game's host (before anything asks for it).
WebServices* installWebServices(bool headless, const std::string& dataFolder,
                                std::function<void()> storeFolder);

}  // namespace web
