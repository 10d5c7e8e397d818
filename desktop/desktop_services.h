// The host's services on the desktop: every request is written to the trace
// as a "host" record, and the few that mean something to a desktop player are
// carried out: the exit question and a local leaderboard of the ten best
// scores (verified runs only, leaderboard.h), both shown as the game's own panels over the running screen
// (see host_panels.h; the frame loop runs on, in a window, fullscreen or headless), and the audio-recognition
// switch, which always answers "capture off" since the desktop listens to nothing.
#pragma once

#include <string>
#include <vector>

#include "InterfaceManager.h"

namespace desktop {

class DesktopInterfaceManager : public InterfaceManager {
  public:
    // The panels show in headless runs too (a script answers them, screenshots show them).
    DesktopInterfaceManager(bool headless, std::string dataFolder);

    void OnPauseAndResumeSonivex(int isResume) override;
    void RateApplication() override;
    void ShowBanner(int bannerNumber) override;
    void HideBanner() override;
    void showVideoAds() override;
    void ShowLeaderboard(int leaderboardNumber) override;
    void SubmitScore(int leaderboardNumber, int score) override;
    void showInterstitial(int slot) override;
    void UnlockAchievement(int achievementNumber) override;
    void showExitPopUp() override;
    void purchaseItem(int item, int parameter) override;
    void ShowAchievements() override;
    void OnInAppSuccess() override;
    void OnInAppFailed() override;
    void OnVideoAdsSuccess() override;
    void OnVideoAdsFailed() override;
    void OnAsonivexStatusSuccessed() override;
    void OnSonivexStatusFailed() override;
    bool isInternetConnected() override;

    // Called once a frame, before the frame runs: answers a request of the last frame.
    void deliverAnswers();

    // The ten best scores of leaderboard 1, best first.
    std::vector<int> readLeaderboard() const;
    std::string leaderboardPath() const;

  protected:
    // Kept by the holder for the whole process, never destroyed through the interface.
    ~DesktopInterfaceManager() = default;
    void record(const char* call, std::vector<long long> args = {}) const;

  private:
    bool m_headless;
    std::string m_dataFolder;
    bool m_answerPending = false;
};

// Installs the desktop services as the game's host (before anything asks for it).
DesktopInterfaceManager* installDesktopServices(bool headless, const std::string& dataFolder);

}  // namespace desktop
