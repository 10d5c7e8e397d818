// The keys of the stored settings. They are the stored file's contract (a
// player's progress and switches live under them from one version to the
// next), so each string stays exactly as it is; code names them only here.
#pragma once

namespace SettingKeys {

constexpr const char* kIsNotFirstLaunch = "isnotFirstLaunch";       // bool: the first launch has run
constexpr const char* kCheckpointCrossed = "isCheck_PointCrossed";  // bool: restart at the checkpoint
constexpr const char* kSound = "sound";                             // bool: sound effects on
constexpr const char* kMusic = "music";                             // bool: background music on
constexpr const char* kLevel = "Level";                             // int: highest level unlocked
constexpr const char* kTotalScore = "TotalScore";                   // int: score carried into a level
constexpr const char* kLaunchAds = "LaunchAds";                     // bool: ask for a launch advert
constexpr const char* kLaunchAdStartTime = "LAUNCHADSTARTTIME";     // int: last advert, seconds of the day
constexpr const char* kLastMicStatus = "LastMicStatus";             // bool: the host's last consent answer
constexpr const char* kLevelNum = "LEVELNUM";                       // int: level last chosen in the selection
constexpr const char* kGhost = "ghost";  // bool: the best run's ghost shown (on when missing)

}  // namespace SettingKeys
