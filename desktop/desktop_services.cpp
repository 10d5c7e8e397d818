#include "desktop_services.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <sstream>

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

namespace desktop {

namespace {
constexpr std::size_t kLeaderboardSize = 10;
constexpr const char* kLeaderboardFile = "leaderboard.txt";
constexpr std::size_t kLeaderboardBytes = 4096;

void dispatch(const char* event) {
    engine::Director::getInstance()->getEventDispatcher().dispatchCustomEvent(event);
}

void storeMicStatus(bool on) {
    auto* settings = engine::SettingsStore::getInstance();
    settings->setBoolForKey(SettingKeys::kLastMicStatus, on);
    settings->flush();
}

}  // namespace

DesktopInterfaceManager::DesktopInterfaceManager(bool headless, std::string dataFolder)
    : m_headless(headless), m_dataFolder(std::move(dataFolder)) {}

void DesktopInterfaceManager::record(const char* call, std::vector<long long> args) const {
    engine::trace("host", {{"call", std::string(call)}, {"args", std::move(args)}});
}

void DesktopInterfaceManager::OnPauseAndResumeSonivex(int isResume) {
    record("OnPauseAndResumeSonivex", {isResume});
    m_answerPending = true;
}

void DesktopInterfaceManager::deliverAnswers() {
    if (!m_answerPending) return;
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
    storeMicStatus(false);
    dispatch(EventNames::kSonivexStatusFalse);
}

bool DesktopInterfaceManager::isInternetConnected() {
    record("isInternetConnected");
    return m_isInternetConnected;
}

// The game's own question over the menu; a yes ends the program as closing the window does.
void DesktopInterfaceManager::showExitPopUp() {
    record("showExitPopUp");
    HostPanel::showQuitQuestion([] {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    });
}

std::string DesktopInterfaceManager::leaderboardPath() const {
    return m_dataFolder + "/" + kLeaderboardFile;
}

std::vector<int> DesktopInterfaceManager::readLeaderboard() const {
    std::vector<int> scores;
    struct stat info {};
    if (::lstat(leaderboardPath().c_str(), &info) != 0) return scores;  // none kept yet
    // Never waits on a FIFO standing where the scores should be.
    const std::optional<std::string> text = engine::FileUtils::readFile(leaderboardPath(), kLeaderboardBytes);
    if (!text) return scores;
    std::istringstream in(*text);
    long long score = 0;
    while (scores.size() < kLeaderboardSize && in >> score) {
        if (score >= INT32_MIN && score <= INT32_MAX) scores.push_back(static_cast<int>(score));
    }
    std::sort(scores.rbegin(), scores.rend());
    return scores;
}

// Written to a temporary file and renamed over the old one, so a crash keeps one of the two.
bool DesktopInterfaceManager::writeLeaderboard(const std::vector<int>& scores) const {
    std::ostringstream text;
    for (int score : scores) text << score << '\n';
    const std::string body = text.str();
    const std::string temporary = leaderboardPath() + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    const bool written = ::write(fd, body.data(), body.size()) == static_cast<ssize_t>(body.size());
    const bool synced = ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !synced || !closed || std::rename(temporary.c_str(), leaderboardPath().c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

void DesktopInterfaceManager::SubmitScore(int leaderboardNumber, int score) {
    record("SubmitScore", {leaderboardNumber, score});
    if (leaderboardNumber != 1) return;
    std::vector<int> scores = readLeaderboard();
    scores.push_back(score);
    std::sort(scores.rbegin(), scores.rend());
    if (scores.size() > kLeaderboardSize) scores.resize(kLeaderboardSize);
    if (!writeLeaderboard(scores))
        engine::logWarning("cannot keep the score in %s", leaderboardPath().c_str());
}

void DesktopInterfaceManager::ShowLeaderboard(int leaderboardNumber) {
    record("ShowLeaderboard", {leaderboardNumber});
    HostPanel::showBestScores(readLeaderboard());
}

namespace {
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
    InterfaceManagerInstance::getInstance();
    return g_services;
}

}  // namespace desktop
