// The custom events the host's answers arrive as (and the consent panel's own
// one). The names are the host's contract, so each stays exactly as it is;
// sender and listener name them only here.
#pragma once

namespace EventNames {

constexpr const char* kVideoStatusTrue = "VIDEOSTATUSTRUE";
constexpr const char* kVideoStatusFalse = "VIDEOSTATUSFALSE";
constexpr const char* kSonivexStatusTrue = "SONIVEXSTATUSTRUE";
constexpr const char* kSonivexStatusFalse = "SONIVEXSTATUSFALSE";
// The consent panel closed: the menu's buttons take taps again.
constexpr const char* kSonivexSettings = "SONIVEXSETTINGS";

}  // namespace EventNames
