// Making every fork of the checker cheaper: SDL brings some forty libraries
// for windows, sound and input (X11, Wayland, PulseAudio and what they need)
// that the headless backend never starts, and each of their mappings is
// copied at every fork and taken down at every exit, about a third of the
// kernel's work per try. leaveOutOfForks marks those libraries' code and data
// as not inherited, so the processes forked after it (workers, tries) do not
// get them.
#pragma once

namespace levelcheck {

// Only while no SDL subsystem is running (none ever is headless). A library
// is left out when nothing loaded needs it but SDL itself; its first page
// (headers and symbol tables, which the loader and the unwinder read) stays.
// Returns how many libraries were left out (0 when the check of a fork failed
// and everything was put back).
int leaveOutOfForks();

}  // namespace levelcheck
