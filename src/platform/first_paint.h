#pragma once
// The window's first frame on screen, for work that would otherwise take
// the cores and the memory system while the window starts: on a busy
// machine a file named on the command line is read once the window has
// painted its name and "Opening…", rather than leave the window black.
#include <chrono>
#include <cstdint>
#include <string_view>

namespace korvane {

// The shell's first drawn frame is on screen (once; later calls do nothing).
void note_first_paint();

// Waits until the first frame is on screen, at most `limit`.
void wait_for_first_paint(std::chrono::milliseconds limit);

// Whether the machine is busy: the threads of other processes running
// (procs_running of /proc/stat's text, less `own_running` of this process)
// are at least a quarter of `cores` (and at least one). False when it does
// not say.
bool machine_busy(std::string_view proc_stat, unsigned own_running, unsigned cores);

// Where the machine is busy now, waits as wait_for_first_paint does; on an
// idle machine the window and the work share the cores and it returns at
// once.
void wait_for_first_paint_if_busy(std::chrono::milliseconds limit);

}  // namespace korvane
