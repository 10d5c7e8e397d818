// The platform services on Android: every request goes to a static Java
// method of the host activity (through JNIGameInterface), and the host's
// answers store what the game must remember and tell the screens by a custom
// event.
#pragma once

#include "InterfaceManager.h"

class AndroidInterfaceManager : public InterfaceManager {
  public:
    // What the load hook hands to InterfaceManagerInstance::setFactory.
    static InterfaceManager* create();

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

  protected:
    // Kept by the holder for the whole process, never destroyed.
    ~AndroidInterfaceManager() = default;
};
