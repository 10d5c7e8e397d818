// The one door to the host's services: advertisements, leaderboards, the exit
// question, the audio-recognition partner's switch and a few services the game
// never calls. The base class does nothing, so a build without a host links
// and runs with every service silently absent. The operations whose names
// begin with On are the host's answers, called by the platform bridge.
#pragma once

class InterfaceManager {
  public:
    // Slots 0 to 18, in this order.
    virtual void OnPauseAndResumeSonivex(int isResume);
    virtual void RateApplication();
    virtual void ShowBanner(int bannerNumber);
    virtual void HideBanner();
    virtual void showVideoAds();
    virtual void ShowLeaderboard(int leaderboardNumber);
    virtual void SubmitScore(int leaderboardNumber, int score);
    virtual void showInterstitial(int slot);
    virtual void UnlockAchievement(int achievementNumber);
    virtual void showExitPopUp();
    virtual void purchaseItem(int item, int parameter);
    virtual void ShowAchievements();
    virtual void OnInAppSuccess();
    virtual void OnInAppFailed();
    virtual void OnVideoAdsSuccess();
    virtual void OnVideoAdsFailed();
    virtual void OnAsonivexStatusSuccessed();
    virtual void OnSonivexStatusFailed();
    virtual bool isInternetConnected();

  protected:
    // Never destroyed through this type: the holder keeps it for the whole process.
    ~InterfaceManager() = default;

    bool m_isInternetConnected = false;
};
