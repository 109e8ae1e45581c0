#pragma once
// A window short of memory while it records: the graphics driver may fail
// inside a frame (a software driver does not survive it), and the take with
// it. While frames fail for memory, or the address space has no room for
// the driver's buffers, the window builds its frames and reads their keys
// (Stop, close) and the recorder goes on writing, but nothing is drawn.
#include <cstddef>

#include "app/app_state.h"
#include "platform/shell.h"

namespace korvane {

// Room the driver's buffers for one frame take at most, for the check below.
inline constexpr size_t kDrawRoomBytes = size_t{16} << 20;

// Whether `bytes` of address space can still be mapped (nothing is touched
// or kept).
bool address_space_has_room(size_t bytes) noexcept;

// Once a frame, at its end: pauses or resumes the shell's drawing; the pause
// is told on standard error as it begins and in the status once it ends.
void pause_drawing_step(AppState& app, Shell& shell) noexcept;

}  // namespace korvane
