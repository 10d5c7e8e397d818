/*
 * Empty bodies instead of pure virtual methods let a subclass override just the services it has.
 * The connection query is the one operation with a result: it returns m_isInternetConnected, which
 * is false until a derived class sets it or overrides the method.
 */
#include "InterfaceManager.h"

void InterfaceManager::OnPauseAndResumeSonivex(int) {}
void InterfaceManager::RateApplication() {}
void InterfaceManager::ShowBanner(int) {}
void InterfaceManager::HideBanner() {}
void InterfaceManager::showVideoAds() {}
void InterfaceManager::ShowLeaderboard(int) {}
void InterfaceManager::SubmitScore(int, int) {}
void InterfaceManager::showInterstitial(int) {}
void InterfaceManager::UnlockAchievement(int) {}
void InterfaceManager::showExitPopUp() {}
void InterfaceManager::purchaseItem(int, int) {}
void InterfaceManager::ShowAchievements() {}
void InterfaceManager::OnInAppSuccess() {}
void InterfaceManager::OnInAppFailed() {}
void InterfaceManager::OnVideoAdsSuccess() {}
void InterfaceManager::OnVideoAdsFailed() {}
void InterfaceManager::OnAsonivexStatusSuccessed() {}
void InterfaceManager::OnSonivexStatusFailed() {}
bool InterfaceManager::isInternetConnected() {
    return m_isInternetConnected;
}
