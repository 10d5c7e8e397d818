#include "web_services.h"

#include <utility>
#include <vector>

#include "InterfaceManagerInstance.h"

namespace web {

WebServices::WebServices(bool headless, std::string dataFolder, std::function<void()> storeFolder)
    : DesktopInterfaceManager(headless, std::move(dataFolder)),
      m_headless(headless),
      m_storeFolder(std::move(storeFolder)) {}

void WebServices::showExitPopUp() {
    // A scripted run asks, as `wobbity --headless` does, so the traces agree.
    if (m_headless) {
        DesktopInterfaceManager::showExitPopUp();
        return;
    }
    // Recorded as on the desktop; a page is left by closing its tab, so nothing is asked.
    record("showExitPopUp");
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
