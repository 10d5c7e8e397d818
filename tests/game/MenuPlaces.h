// Where the main menu's buttons are, in design points, for the tests that tap them.
#pragma once

#include "engine/geometry.h"

namespace menu_places {

inline const engine::Vec2 kPlay{573.6f, 236.8f};
inline const engine::Vec2 kHelp{67.2f, 64.0f};
inline const engine::Vec2 kCredits{288.0f, 238.9333f};
inline const engine::Vec2 kSettings{96.0f, 238.9333f};
inline const engine::Vec2 kSoundSwitch{156.0f, 64.0f};
inline const engine::Vec2 kMusicSwitch{247.2f, 64.0f};
inline const engine::Vec2 kHighScore{684.0f, 917.3333f};

}  // namespace menu_places
