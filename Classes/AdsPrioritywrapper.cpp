#include "AdsPrioritywrapper.h"

#include <cstdio>
#include <cstdlib>

#include "InterfaceManager.h"
#include "InterfaceManagerInstance.h"
#include "SettingKeys.h"
#include "engine/clock.h"
#include "engine/settings.h"

namespace {
// The stamps must differ by more than this many seconds.
constexpr int kMinimumGap = 29;
}  // namespace

AdsPrioritywrapper* AdsPrioritywrapper::m_PtrAdsPrioritywrapper = nullptr;

AdsPrioritywrapper* AdsPrioritywrapper::getInstance() {
    // Created on first use and kept for the life of the process.
    if (!m_PtrAdsPrioritywrapper) m_PtrAdsPrioritywrapper = new AdsPrioritywrapper();
    return m_PtrAdsPrioritywrapper;
}

void AdsPrioritywrapper::AppEnterForeGround() {
    resetAdTime();
}

void AdsPrioritywrapper::resetAdTime() {
    auto* settings = engine::SettingsStore::getInstance();
    settings->setIntegerForKey(SettingKeys::kLaunchAdStartTime, engine::localTimeOfDaySeconds());
    settings->flush();
}

bool AdsPrioritywrapper::DidShowAd() {
    const int now = engine::localTimeOfDaySeconds();
    const int last = engine::SettingsStore::getInstance()->getIntegerForKey(SettingKeys::kLaunchAdStartTime);
    // A stored stamp from another version could be anything; compare in 64 bits.
    if (std::llabs(static_cast<long long>(now) - last) > kMinimumGap) {
        std::printf("\n Show AD NOW");
        std::fflush(stdout);
        return true;
    }
    return false;
}

void AdsPrioritywrapper::showAdvertisement(int slot) {
    if (!DidShowAd()) return;
    resetAdTime();
    InterfaceManagerInstance::getInstance()->getInterfaceManager()->showInterstitial(slot);
}
