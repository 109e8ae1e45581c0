#pragma once
// The window's part in keeping the program up to date: the tidy-up after an
// update and the daily automatic check once the first frame is on screen,
// and watching that check until it ends.
#include "app/app_state.h"
#include "platform/shell.h"

namespace korvane {

// Seconds between automatic checks, at least.
inline constexpr uint64_t kUpdateCheckInterval = 86'400;

// The first frame only notes itself and asks for the next one. That one,
// once: writes a recent files list that waited, removes the previous
// program file an update left beside the program, and starts the automatic
// check when the last one is more than a day ago.
void first_frame_duties(AppState& app, Shell& shell);

// Every frame: records the time of an automatic check that succeeded, and
// opens the Software update window when it found a version and no other
// dialog is open.
void watch_automatic_check(AppState& app);

}  // namespace korvane
