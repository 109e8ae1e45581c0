/*
 * Routes three dispatcher commands: the mini view switch, the start of the update check through
 * update_status, and a Rewind message to the peer named by linked_peer_pid.
 */
#include "app/later_parts.h"

#include "app/link_duties.h"
#include "app/mini_mode.h"

namespace korvane {

void toggle_mini_mode(AppState& app, CommandGui& gui) { switch_mini_mode(app, gui); }
void start_update_check(AppState& app, CommandGui&) { app.update_status->start_check(); }
void send_link_rewind(AppState& app) { send_link_message(app, app.linked_peer_pid, LinkCommand::rewind()); }

}  // namespace korvane
