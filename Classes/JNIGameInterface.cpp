/*
 * Passes each request straight on to the C function of the bridge, with no state kept in between.
 * Where a trace line is written it comes before the call, so the log shows the request even when
 * the bridge then drops it. The members must not take the exact names of the bridge functions:
 * inside the class such a name would hide the C function, and the call would recurse.
 */
#include "JNIGameInterface.h"

#include "JniInterface.h"
#include "engine/android_log.h"

namespace {
void logJni(const char* line) {
    engine::androidLogWrite(engine::AndroidLogPriority::Info, "JNI", line);
}
}  // namespace

JNIGameInterface* JNIGameInterface::sharedInapp() {
    // C++ runs this initialisation once, even if several threads arrive together.
    static JNIGameInterface* s_instance = new JNIGameInterface();
    return s_instance;
}

void JNIGameInterface::onPauseAndResumeSonivex(int isResume) {
    pauseAndResumeSonivex(isResume);
}

void JNIGameInterface::rateAppJNI() {
    logJni("in rateAppJNI method ");
    rateApp();
}

void JNIGameInterface::showBannerJNI(int bannerNumber) {
    logJni("in showBannerJNI method ");
    showBanner(bannerNumber);
}

void JNIGameInterface::hideBannerJNI() {
    logJni("in hideBannerJNI method ");
    hideBanner();
}

void JNIGameInterface::showVideoAdsJNI() {
    showVideoAds();
}

void JNIGameInterface::showLeaderboardJNI(int leaderboardNumber) {
    logJni("in showLeaderboardJNI method ");
    showLeaderboard(leaderboardNumber);
}

void JNIGameInterface::submitScoreJNI(int leaderboardNumber, int score) {
    logJni("in submitScoreJNI method ");
    submitScore(leaderboardNumber, score);
}

void JNIGameInterface::showInterstitialJNI(int slot) {
    logJni("in showInterstitialJNI method ");
    showInterstitial(slot);
}

void JNIGameInterface::unlockAchievementJNI(int achievementNumber) {
    logJni("in unlockAchievementJNI method ");
    unlockAchievement(achievementNumber);
}

void JNIGameInterface::exitGameJNI() {
    logJni("in exitGameJNI method ");
    exitGame();
}

void JNIGameInterface::purchaseItemJNI(int item, int parameter) {
    purchaseItem(item, parameter);
}

void JNIGameInterface::showAchievementsJNI() {
    logJni("in showAchievementsJNI method ");
    showAchievements();
}

bool JNIGameInterface::isInternetConnectedJNI() {
    logJni("in isInternetConnectedJNI method ");
    // False has two meanings here: the host answered no, or the bridge could not get an answer
    // because the lookup failed or the Java method threw.
    return isInternetConnected();
}
