#pragma once
// The Software update window's actions: starting the install, restarting
// into the installed program, closing.
#include "app/app_state.h"
#include "app/command_gui.h"
#include "update/update_window.h"

namespace korvane {

// What the window shows now: the state's copy and whether audio is unsaved.
UpdateWindowContent software_update_content(const AppState& app);

// Carries out the window's request and Escape (closes unless installing).
// Returns whether the window stays open.
bool software_update_actions(AppState& app, CommandGui& gui, std::optional<size_t> clicked, bool enter, bool escape);

}  // namespace korvane
