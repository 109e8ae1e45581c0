#pragma once
// Opening and closing the window's popup menu from its menu buttons (the
// "File", "Tools" and "Edit" buttons and the Snap button). The canvas opens
// its context menu itself (open_canvas_context_menu); the popup fills in
// the entries of whichever kind is open.
#include "app/app_state.h"

namespace korvane {

// Whether the menu of `kind` is open: its button is then drawn active.
bool menu_open_of_kind(const AppState& app, MenuKind kind);

// A menu button was activated: its menu opens below `button` (GUI
// points), replacing any other open menu; when it is the open one, it
// closes.
void toggle_menu_from_button(AppState& app, MenuKind kind, UiRect button);

}  // namespace korvane
