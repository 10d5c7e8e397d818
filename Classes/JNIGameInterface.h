// The game's side of the host calls: one static operation per request, each
// writing its trace line to the Android log and handing over to the C-linkage
// bridge in JniInterface.h.
#pragma once

class JNIGameInterface {
  public:
    // The one instance, created on the first request and never freed.
    static JNIGameInterface* sharedInapp();

    static void onPauseAndResumeSonivex(int isResume);
    static void rateAppJNI();
    static void showBannerJNI(int bannerNumber);
    static void hideBannerJNI();
    static void showVideoAdsJNI();
    static void showLeaderboardJNI(int leaderboardNumber);
    static void submitScoreJNI(int leaderboardNumber, int score);
    static void showInterstitialJNI(int slot);
    static void unlockAchievementJNI(int achievementNumber);
    static void exitGameJNI();
    static void purchaseItemJNI(int item, int parameter);
    static void showAchievementsJNI();
    static bool isInternetConnectedJNI();

  private:
    JNIGameInterface() = default;
};
