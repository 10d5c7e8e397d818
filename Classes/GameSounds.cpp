/*
 * playClick goes through playEffect, so the single check of the stored switch there covers both of
 * them.
 */
#include "GameSounds.h"

#include "SettingKeys.h"
#include "engine/audio.h"
#include "engine/settings.h"

namespace GameSounds {

void playEffect(const char* file) {
    if (!engine::SettingsStore::getInstance()->getBoolForKey(SettingKeys::kSound)) return;
    engine::AudioEngine::getInstance()->playEffect(file, false, 1.0f, 0.0f, 1.0f);
}

void playClick() {
    playEffect("sfx_click.mp3");
}

}  // namespace GameSounds
