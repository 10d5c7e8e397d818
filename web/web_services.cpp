#include "web_services.h"

#include <emscripten.h>

#include <utility>
#include <vector>

#include "InterfaceManagerInstance.h"

namespace web {

namespace {
// The panel of best scores, drawn by page.js over the canvas.
EM_JS(void, pageShowScores, (const int* scores, int count), {
    var list = [];
    for (var i = 0; i < count; i++) list.push(HEAP32[(scores >> 2) + i]);
    if (Module["wobbityShowScores"]) Module["wobbityShowScores"](list);
});
}  // namespace

WebServices::WebServices(bool headless, std::string dataFolder, std::function<void()> storeFolder)
    : DesktopInterfaceManager(headless, std::move(dataFolder)),
      m_headless(headless),
      m_storeFolder(std::move(storeFolder)) {}

void WebServices::showExitPopUp() {
    // Recorded as on the desktop; a page is left by closing its tab, so nothing is asked.
    record("showExitPopUp");
}

void WebServices::ShowLeaderboard(int leaderboardNumber) {
    if (m_headless || leaderboardNumber != 1) {
        DesktopInterfaceManager::ShowLeaderboard(leaderboardNumber);
        return;
    }
    record("ShowLeaderboard", {leaderboardNumber});
    const std::vector<int> scores = readLeaderboard();
    pageShowScores(scores.data(), static_cast<int>(scores.size()));
}

void WebServices::SubmitScore(int leaderboardNumber, int score) {
    DesktopInterfaceManager::SubmitScore(leaderboardNumber, score);
    if (!m_headless && m_storeFolder) m_storeFolder();
}

namespace {
bool g_headless = false;
std::string g_dataFolder;
std::function<void()> g_storeFolder;
WebServices* g_services = nullptr;

InterfaceManager* createWebServices() {
    g_services = new WebServices(g_headless, g_dataFolder, g_storeFolder);
    return g_services;
}
}  // namespace

WebServices* installWebServices(bool headless, const std::string& dataFolder,
                                std::function<void()> storeFolder) {
    g_headless = headless;
    g_dataFolder = dataFolder;
    g_storeFolder = std::move(storeFolder);
    InterfaceManagerInstance::setFactory(&createWebServices);
    InterfaceManagerInstance::getInstance();
    return g_services;
}

}  // namespace web
