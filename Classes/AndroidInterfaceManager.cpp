/*
 * Turns each request of the game into two calls on JNIGameInterface: sharedInapp() first, then the
 * function for that request, with the arguments passed on unchanged. The host's answers come in
 * through the On...Success and On...Failed methods. Video answers go out as custom events alone,
 * while Sonivex answers are stored before their event is sent. The one member written here is
 * m_isInternetConnected, refreshed on each query.
 */
#include "AndroidInterfaceManager.h"

#include "EventNames.h"
#include "JNIGameInterface.h"
#include "SettingKeys.h"
#include "engine/director.h"
#include "engine/event.h"
#include "engine/settings.h"

namespace {

// The panel that asked for the switch reads the setting when it hears the
// event, so the value is stored and on disk before the event goes out.
void storeMicStatusAndTell(bool isOn, const char* eventName) {
    engine::SettingsStore* settings = engine::SettingsStore::getInstance();
    settings->setBoolForKey(SettingKeys::kLastMicStatus, isOn);
    settings->flush();
    engine::Director::getInstance()->getEventDispatcher().dispatchCustomEvent(eventName);
}

}  // namespace

// Each call makes a new object and remembers none. The destructor is protected, so outside code
// cannot delete the result through this type.
InterfaceManager* AndroidInterfaceManager::create() {
    return new AndroidInterfaceManager();
}

void AndroidInterfaceManager::OnPauseAndResumeSonivex(int isResume) {
    JNIGameInterface::sharedInapp();
    JNIGameInterface::onPauseAndResumeSonivex(isResume);
}

void AndroidInterfaceManager::RateApplication() {
    JNIGameInterface::sharedInapp();
    JNIGameInterface::rateAppJNI();
}

void AndroidInterfaceManager::ShowBanner(int bannerNumber) {
    JNIGameInterface::sharedInapp();
    JNIGameInterface::showBannerJNI(bannerNumber);
}

void AndroidInterfaceManager::HideBanner() {
    JNIGameInterface::sharedInapp();
    JNIGameInterface::hideBannerJNI();
}

void AndroidInterfaceManager::showVideoAds() {
    JNIGameInterface::sharedInapp();
    JNIGameInterface::showVideoAdsJNI();
}

void AndroidInterfaceManager::ShowLeaderboard(int leaderboardNumber) {
    JNIGameInterface::sharedInapp();
    JNIGameInterface::showLeaderboardJNI(leaderboardNumber);
}

// GameLayer::PostScore() sends leaderboard 1 and the running score here after a failed or a
// completed level.
void AndroidInterfaceManager::SubmitScore(int leaderboardNumber, int score) {
    JNIGameInterface::sharedInapp();
    JNIGameInterface::submitScoreJNI(leaderboardNumber, score);
}

// No spacing is checked here. AdsPrioritywrapper::showAdvertisement() does that before it calls
// this, so a direct call skips the gap.
void AndroidInterfaceManager::showInterstitial(int slot) {
    JNIGameInterface::sharedInapp();
    JNIGameInterface::showInterstitialJNI(slot);
}

void AndroidInterfaceManager::UnlockAchievement(int achievementNumber) {
    JNIGameInterface::sharedInapp();
    JNIGameInterface::unlockAchievementJNI(achievementNumber);
}

void AndroidInterfaceManager::showExitPopUp() {
    JNIGameInterface::sharedInapp();
    JNIGameInterface::exitGameJNI();
}

void AndroidInterfaceManager::purchaseItem(int item, int parameter) {
    JNIGameInterface::sharedInapp();
    JNIGameInterface::purchaseItemJNI(item, parameter);
}

void AndroidInterfaceManager::ShowAchievements() {
    JNIGameInterface::sharedInapp();
    JNIGameInterface::showAchievementsJNI();
}

// A purchase answer stores nothing and sends no event from here.
void AndroidInterfaceManager::OnInAppSuccess() {}

void AndroidInterfaceManager::OnInAppFailed() {}

// The event's name alone carries the result; nothing is stored.
void AndroidInterfaceManager::OnVideoAdsSuccess() {
    engine::Director::getInstance()->getEventDispatcher().dispatchCustomEvent(EventNames::kVideoStatusTrue);
}

void AndroidInterfaceManager::OnVideoAdsFailed() {
    engine::Director::getInstance()->getEventDispatcher().dispatchCustomEvent(EventNames::kVideoStatusFalse);
}

// The stored value and the event name must agree, since the listener reads the setting.
void AndroidInterfaceManager::OnAsonivexStatusSuccessed() {
    storeMicStatusAndTell(true, EventNames::kSonivexStatusTrue);
}

void AndroidInterfaceManager::OnSonivexStatusFailed() {
    storeMicStatusAndTell(false, EventNames::kSonivexStatusFalse);
}

bool AndroidInterfaceManager::isInternetConnected() {
    JNIGameInterface::sharedInapp();
    // The host is asked on every call; the member only keeps the latest answer and never saves a
    // call.
    m_isInternetConnected = JNIGameInterface::isInternetConnectedJNI();
    return m_isInternetConnected;
}
