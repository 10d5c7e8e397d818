// The local time of day, for rules that space things out by the wall clock.
//
// Game code reads time only through the frame's dt and through this, so tests
// and tools can set the time of day. Not a timer: nothing is scheduled here.
#pragma once

#include <functional>

namespace engine {

// Seconds since local midnight, 0 to 86399.
int localTimeOfDaySeconds();

// Replaces the system clock (tests, scripted runs); an empty function restores it.
void setLocalTimeOfDaySource(std::function<int()> source);

}  // namespace engine
