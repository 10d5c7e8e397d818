/*
 * Gives the local time of day in seconds since midnight, from a replaceable source if one is set,
 * else from the system clock.
 */
#include "engine/clock.h"

#include <ctime>

namespace engine {

namespace {
std::function<int()> g_source;
}  // namespace

int localTimeOfDaySeconds() {
    if (g_source) return g_source();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) return 0;
    // For example, 13:05:09 gives (13 * 60 + 5) * 60 + 9 = 47109.
    return (local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec;
}

void setLocalTimeOfDaySource(std::function<int()> source) {
    g_source = std::move(source);
}

}  // namespace engine
