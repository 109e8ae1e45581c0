#pragma once
// Opening and closing the window's popup menu: from its menu buttons (the
// "File", "Tools" and "Edit" buttons and the Snap button) and from a
// secondary press on the canvas.
#include "app/app_state.h"

namespace korvane {

// Whether the menu of `kind` is open: its button is then drawn active.
bool menu_open_of_kind(const AppState& app, MenuKind kind);

// A menu button was activated: its menu opens below `button` (GUI
// points), replacing any other open menu; when it is the open one, it
// closes.
void toggle_menu_from_button(AppState& app, MenuKind kind, UiRect button);

// A secondary press on the canvas: the context menu opens at the pointer,
// replacing any open menu. It has no button, so every primary press
// outside it closes it.
void open_context_menu(AppState& app, Pt pointer);

}  // namespace korvane
