/*
 * Turns the game's calls on its host into trace records and carries out or answers a few of them.
 * Answers go back as custom events on the Director's dispatcher, and the microphone status is
 * stored in the settings too. A Sonivex request is only noted when it comes, and deliverAnswers()
 * replies to it later. The quit question and the score board are handed to HostPanel, with the
 * scores read through Leaderboard. installDesktopServices() comes first: it sets the values the
 * factory builds the object from.
 */
#include "desktop_services.h"

#include <SDL.h>

#include <cstdio>

#include "EventNames.h"
#include "InterfaceManagerInstance.h"
#include "SettingKeys.h"
#include "engine/director.h"
#include "engine/event.h"
#include "engine/files.h"
#include "engine/log.h"
#include "engine/settings.h"
#include "engine/trace.h"
#include "host_panels.h"
#include "leaderboard.h"

namespace desktop {

namespace {

void dispatch(const char* event) {
    engine::Director::getInstance()->getEventDispatcher().dispatchCustomEvent(event);
}

// Flushed at once, so the status does not wait for some later save of the settings.
void storeMicStatus(bool on) {
    auto* settings = engine::SettingsStore::getInstance();
    settings->setBoolForKey(SettingKeys::kLastMicStatus, on);
    settings->flush();
}

}  // namespace

DesktopInterfaceManager::DesktopInterfaceManager(bool headless, std::string dataFolder)
    : m_headless(headless), m_dataFolder(std::move(dataFolder)) {}

// ShowBanner(2), for example, leaves a "host" record with call "ShowBanner" and args [2].
void DesktopInterfaceManager::record(const char* call, std::vector<long long> args) const {
    engine::trace("host", {{"call", std::string(call)}, {"args", std::move(args)}});
}

// Only notes the request; isResume goes to the trace and does not change the answer. The flag is a
// bool, so two requests before the next deliverAnswers() get one answer.
void DesktopInterfaceManager::OnPauseAndResumeSonivex(int isResume) {
    record("OnPauseAndResumeSonivex", {isResume});
    m_answerPending = true;
}

void DesktopInterfaceManager::deliverAnswers() {
    if (!m_answerPending) return;
    // Cleared before the answer goes out: a listener that asks again during the event sets it anew
    // and is answered next time. Clearing it afterwards would lose that request.
    m_answerPending = false;
    // Nothing on the desktop listens to the television: the capture is always off.
    OnSonivexStatusFailed();
}

void DesktopInterfaceManager::RateApplication() {
    record("RateApplication");
}
void DesktopInterfaceManager::ShowBanner(int bannerNumber) {
    record("ShowBanner", {bannerNumber});
}
void DesktopInterfaceManager::HideBanner() {
    record("HideBanner");
}
void DesktopInterfaceManager::showVideoAds() {
    record("showVideoAds");
}
void DesktopInterfaceManager::showInterstitial(int slot) {
    record("showInterstitial", {slot});
}
void DesktopInterfaceManager::UnlockAchievement(int achievementNumber) {
    record("UnlockAchievement", {achievementNumber});
}
void DesktopInterfaceManager::purchaseItem(int item, int parameter) {
    record("purchaseItem", {item, parameter});
}
void DesktopInterfaceManager::ShowAchievements() {
    record("ShowAchievements");
}
void DesktopInterfaceManager::OnInAppSuccess() {
    record("OnInAppSuccess");
}
void DesktopInterfaceManager::OnInAppFailed() {
    record("OnInAppFailed");
}

void DesktopInterfaceManager::OnVideoAdsSuccess() {
    record("OnVideoAdsSuccess");
    dispatch(EventNames::kVideoStatusTrue);
}

void DesktopInterfaceManager::OnVideoAdsFailed() {
    record("OnVideoAdsFailed");
    dispatch(EventNames::kVideoStatusFalse);
}

void DesktopInterfaceManager::OnAsonivexStatusSuccessed() {
    record("OnAsonivexStatusSuccessed");
    storeMicStatus(true);
    dispatch(EventNames::kSonivexStatusTrue);
}

void DesktopInterfaceManager::OnSonivexStatusFailed() {
    record("OnSonivexStatusFailed");
    // Stored before the event, so a listener that reads the setting finds the new value.
    storeMicStatus(false);
    dispatch(EventNames::kSonivexStatusFalse);
}

bool DesktopInterfaceManager::isInternetConnected() {
    record("isInternetConnected");
    // A flag inherited from the base class; the network is not probed here.
    return m_isInternetConnected;
}

// The game's own question over the menu; a yes ends the program as closing the window does.
void DesktopInterfaceManager::showExitPopUp() {
    record("showExitPopUp");
    // The call returns while the question is still up and the answer comes later, so the handler
    // captures nothing from here.
    HostPanel::showQuitQuestion([] {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        // SDL copies the event into its own queue, so a local variable is enough.
        SDL_PushEvent(&quit);
    });
}

std::string DesktopInterfaceManager::leaderboardPath() const {
    return Leaderboard(m_dataFolder).path();
}

// Only runs whose replay was played again and gave their score (see leaderboard.h).
std::vector<int> DesktopInterfaceManager::readLeaderboard() const {
    // A new Leaderboard each time: the file is read again on every call, and a run added since
    // then shows up.
    return Leaderboard(m_dataFolder).bestScores();
}

// A score reaches the board with its replay, once that has been played again (replay_verifier.h).
void DesktopInterfaceManager::SubmitScore(int leaderboardNumber, int score) {
    record("SubmitScore", {leaderboardNumber, score});
}

void DesktopInterfaceManager::ShowLeaderboard(int leaderboardNumber) {
    record("ShowLeaderboard", {leaderboardNumber});
    // The number is only traced; whichever one is asked for, the same local board is shown.
    HostPanel::showBestScores(readLeaderboard());
}

namespace {
// The factory is a plain function without arguments, so its values reach it through these
// variables.
bool g_headless = false;
std::string g_dataFolder;
DesktopInterfaceManager* g_services = nullptr;

InterfaceManager* createDesktopServices() {
    g_services = new DesktopInterfaceManager(g_headless, g_dataFolder);
    return g_services;
}
}  // namespace

DesktopInterfaceManager* installDesktopServices(bool headless, const std::string& dataFolder) {
    // The holder makes them on first use and keeps them for the whole process.
    g_headless = headless;
    g_dataFolder = dataFolder;
    InterfaceManagerInstance::setFactory(&createDesktopServices);
    // Asking right away makes the holder call the factory, which fills g_services for the return
    // below. The two values and the factory must be set before this line.
    InterfaceManagerInstance::getInstance();
    return g_services;
}

}  // namespace desktop
