package org.wobbity.jnitest;

/** A host activity built without showBanner (and without the native answers). */
public final class HostWithoutBanner {
    private HostWithoutBanner() {}

    public static void pauseAndResumeSonivex(int isResume) { TestHost.record("pauseAndResumeSonivex", isResume); }
    public static void rateApp() { TestHost.record("rateApp"); }
    public static void hideBanner() { TestHost.record("hideBanner"); }
    public static void showVideoAds() { TestHost.record("showVideoAds"); }
    public static void showLeaderboard(int leaderboardNumber) { TestHost.record("showLeaderboard", leaderboardNumber); }
    public static void submitScore(int leaderboardNumber, int score) {
        TestHost.record("submitScore", leaderboardNumber, score);
    }
    public static void showInterstitial(int slot) { TestHost.record("showInterstitial", slot); }
    public static void unlockAchievement(int achievementNumber) {
        TestHost.record("unlockAchievement", achievementNumber);
    }
    public static void exitGame() { TestHost.record("exitGame"); }
    public static void purchaseItem(int item, int parameter) { TestHost.record("purchaseItem", item, parameter); }
    public static void showAchievements() { TestHost.record("showAchievements"); }

    public static boolean isInternetConnected() {
        TestHost.record("isInternetConnected");
        return true;
    }
}
