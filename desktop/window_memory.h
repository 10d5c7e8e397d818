// The window's last size, remembered between runs.
//
// Kept in a small file of its own, "window.txt", in the settings folder, so
// the game's settings store (and the trace of its writes) never sees it:
//
//     wobbity-window 1
//     600 800
//     fit letterbox
//
// (the fit line is left out for the default exact fit). A missing or malformed
// file reads as nothing remembered. Written atomically (temporary file,
// rename). Not a preferences system: only the size and the fit.
#pragma once

#include <optional>
#include <string>

#include "sdl_fit.h"

namespace desktop {

inline constexpr const char* kWindowFileName = "window.txt";

std::optional<engine::PixelSize> readWindowSize(const std::string& folder);
// The remembered fit; exact when nothing (or nothing sane) is remembered.
engine::FitMode readFitMode(const std::string& folder);
// False (with one log line) when the file cannot be written.
bool writeWindowSize(const std::string& folder, engine::PixelSize size,
                     engine::FitMode fit = engine::FitMode::Exact);

}  // namespace desktop
