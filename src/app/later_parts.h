#pragma once
// Commands whose bodies arrive with recording, takes, punch-in, region
// stepping, the mini view and the software update. The dispatcher already
// routes to them; until then each does nothing. The link's Rewind is
// sent from here as well.
#include <cstdint>

#include "app/app_state.h"
#include "app/command_gui.h"

namespace korvane {

// Takes.
void new_take(AppState& app);
void switch_to_take(AppState& app, uint64_t index);
void delete_take(AppState& app, uint64_t index);
void export_takes(AppState& app, CommandGui& gui);

// Recording and punch-in.
void toggle_recording(AppState& app);
void start_recording(AppState& app);
void stop_recording(AppState& app);
void cancel_recording(AppState& app);
void start_punch_in(AppState& app);
void finish_punch_in(AppState& app, bool splice);

// Region stepping with the play position.
void go_to_adjacent_region(AppState& app, bool next);

// Mini view, software update, linked playback (Rewind to the linked window).
void toggle_mini_mode(AppState& app, CommandGui& gui);
void start_update_check(AppState& app, CommandGui& gui);
void send_link_rewind(AppState& app);

}  // namespace korvane
