// The button click and the other sound effects, each played only while the
// stored "sound" is on (read just before playing, as the switch may change).
#pragma once

namespace GameSounds {

// "sfx_click.mp3" once, if sound is on; never touches the music.
void playClick();
// Any effect once (not looping, pitch 1, pan 0, gain 1), if sound is on.
void playEffect(const char* file);

}  // namespace GameSounds
