#pragma once
// Commands whose bodies arrive with the mini view and the software update.
// The dispatcher already routes to them; until then each does nothing. The
// link's Rewind is sent from here as well.
#include <cstdint>

#include "app/app_state.h"
#include "app/command_gui.h"

namespace korvane {

// Mini view, software update, linked playback (Rewind to the linked window).
void toggle_mini_mode(AppState& app, CommandGui& gui);
void start_update_check(AppState& app, CommandGui& gui);
void send_link_rewind(AppState& app);

}  // namespace korvane
