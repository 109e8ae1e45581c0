#pragma once
// The window's recent files and the file that keeps them. Nothing the first
// frame does not draw is written before it is on screen: a file opened while
// the window is made is noted at once and the list written by the frame
// after the first.
#include <string>

#include "app/app_state.h"

namespace korvane {

// Puts `path` first in the list and writes the list file, or, before the
// first frame is on screen, leaves the write to the frame after it.
void remember_recent_file(AppState& app, const std::string& path);

// Writes the list when a change is waiting for it (the frame after the
// first). Later changes write the whole list, so writes keep their order.
void write_waiting_recent_files(AppState& app);

}  // namespace korvane
