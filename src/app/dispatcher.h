#pragma once
// Carries out the commands queued during a frame, one at a time, in the
// order they were pushed.
#include <cstdint>

#include "app/app_state.h"
#include "app/command.h"
#include "app/command_gui.h"

namespace korvane {

// What every command sees before its own body runs.
struct CommandFrame {
  bool has_range = false;  // a selection with start < end (a cursor does not count)
  uint64_t edit_start = 0;  // the selection, else the whole audio
  uint64_t edit_end = 0;
  bool smooth = true;  // "Click-free (smooth) editing"
};
CommandFrame command_frame(const AppState& app);

// Carries out one command; every call ends with a redraw request.
void dispatch_command(AppState& app, const Command& command, CommandGui& gui);
// Empties the queue into dispatch_command in push order.
void dispatch_queue(AppState& app, CommandQueue& queue, CommandGui& gui);

// A fresh, empty document in place of everything the window held.
void new_document(AppState& app);

// The families' bodies (each in its own file).
void dispatch_audio_edit(AppState& app, const Command& c, const CommandFrame& f, CommandGui& gui);
void dispatch_marker_command(AppState& app, const Command& c, const CommandFrame& f);

}  // namespace korvane
