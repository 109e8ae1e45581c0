#pragma once
// The Software update window's actions: starting the install, restarting
// into the installed program, closing.
#include "app/app_state.h"
#include "app/command_gui.h"
#include "update/update_window.h"

namespace korvane {

// What the window shows for `state` (the update state taken once for the
// frame) and whether audio is unsaved.
UpdateWindowContent software_update_content(const AppState& app, const UpdateState& state);

// Carries out the window's request and Escape (closes unless installing),
// acting on the state the frame drew, never on a newer one: Enter pressed
// on "Checking..." installs nothing that arrived meanwhile. Returns whether
// the window stays open.
bool software_update_actions(AppState& app, CommandGui& gui, const UpdateState& drawn, std::optional<size_t> clicked,
                             bool enter, bool escape);

}  // namespace korvane
