#include "engine/web.h"

#include <strings.h>
#ifndef __EMSCRIPTEN__
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/trace.h"

#ifndef __EMSCRIPTEN__
extern char** environ;
#endif

namespace engine {
namespace {

#ifndef __EMSCRIPTEN__
constexpr int kOpenerMissingStatus = 127;
#endif

bool startsWithScheme(const std::string& url, const char* scheme) {
    const std::size_t length = std::strlen(scheme);
    return url.size() > length && ::strncasecmp(url.c_str(), scheme, length) == 0;
}

bool isSafeByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte != 0x7F;
}

// A copy fit for the log: a refused address may hold terminal control codes.
std::string printable(const std::string& url) {
    constexpr std::size_t kShownBytes = 200;
    std::string shown = url.substr(0, kShownBytes);
    for (char& c : shown) {
        if (!isSafeByte(c) && c != ' ') c = '?';
    }
    return url.size() > kShownBytes ? shown + "..." : shown;
}

#ifndef __EMSCRIPTEN__
// The middle process: starts the opener and leaves at once, so the opener is
// handed to init and nobody has to wait for the browser.
// Nothing in it allocates: the address was copied before the fork.
[[noreturn]] void spawnOpenerAndExit(char* address) {
    char opener[] = "xdg-open";
    char* arguments[] = {opener, address, nullptr};
    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, opener, nullptr, nullptr, arguments, environ);
    ::_exit(error == 0 ? 0 : kOpenerMissingStatus);
}

bool reapMiddleProcess(pid_t pid) {
    int status = 0;
    pid_t reaped = 0;
    do {
        reaped = ::waitpid(pid, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    if (reaped != pid) {
        logWarning("web: waiting for the opener failed: %s", std::strerror(errno));
        return false;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    logWarning("web: could not start xdg-open (is it installed?)");
    return false;
}
#endif

}  // namespace

bool isAcceptableWebAddress(const std::string& url) {
    if (url.size() > kMaxWebAddressBytes) return false;
    std::size_t hostStart = 0;
    if (startsWithScheme(url, "http://")) {
        hostStart = 7;
    } else if (startsWithScheme(url, "https://")) {
        hostStart = 8;
    } else {
        return false;
    }
    if (url[hostStart] == '/') return false;
    for (const char c : url) {
        if (!isSafeByte(c)) return false;
    }
    return true;
}

bool openUrlInSystemBrowser(const std::string& url) {
    if (!isAcceptableWebAddress(url)) {
        logWarning("web: refused to open \"%s\" (only http:// and https:// addresses)",
                   printable(url).c_str());
        if (isTracing()) trace("open_url", {{"url", url}, {"ok", false}});
        return false;
    }
#ifdef __EMSCRIPTEN__
    // A page has no system opener: its backend opens a tab instead.
    logWarning("web: no system browser to open %s from a page", printable(url).c_str());
    if (isTracing()) trace("open_url", {{"url", url}, {"ok", false}});
    return false;
#else
    std::vector<char> address(url.begin(), url.end());
    address.push_back('\0');
    const pid_t pid = ::fork();
    if (pid < 0) {
        logWarning("web: cannot start the opener: %s", std::strerror(errno));
        return false;
    }
    if (pid == 0) spawnOpenerAndExit(address.data());
    const bool ok = reapMiddleProcess(pid);
    if (isTracing()) trace("open_url", {{"url", url}, {"ok", ok}});
    return ok;
#endif
}

}  // namespace engine
