#include "app/later_parts.h"

#include "app/link_duties.h"

namespace korvane {

void new_take(AppState&) {}
void switch_to_take(AppState&, uint64_t) {}
void delete_take(AppState&, uint64_t) {}
void export_takes(AppState&, CommandGui&) {}

void toggle_recording(AppState&) {}
void start_recording(AppState&) {}
void stop_recording(AppState&) {}
void cancel_recording(AppState&) {}
void start_punch_in(AppState&) {}
void finish_punch_in(AppState&, bool) {}

void go_to_adjacent_region(AppState&, bool) {}

void toggle_mini_mode(AppState&, CommandGui&) {}
void start_update_check(AppState&, CommandGui&) {}
void send_link_rewind(AppState& app) { send_link_message(app, app.linked_peer_pid, LinkCommand::rewind()); }

}  // namespace korvane
