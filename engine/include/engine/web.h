// Opening a web address in the user's browser.
//
// The address goes to the system's opener (xdg-open) as its single argument,
// never through a shell, and only plain http:// and https:// addresses are
// let through, so text from a host or a file cannot become a command, an
// option or a local file. Not a way to fetch anything: the game never waits
// for the browser.
#pragma once

#include <cstddef>
#include <string>

namespace engine {

inline constexpr std::size_t kMaxWebAddressBytes = 2048;

// True for an http:// or https:// address with a host part and no spaces or
// control characters (at most kMaxWebAddressBytes long).
bool isAcceptableWebAddress(const std::string& url);

// Starts the system's opener on the address without waiting for it (no child
// is left behind to reap). False, with a log line, when the address is
// refused or the opener cannot be started.
bool openUrlInSystemBrowser(const std::string& url);

}  // namespace engine
