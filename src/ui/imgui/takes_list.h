#pragma once
// The takes strip on the toolkit: the new-take button, the scrolling list
// of take rows with their clicks, double-clicks, hover texts and context
// menu, and the row selection dropped by a click elsewhere.
#include "app/app_state.h"
#include "ui/painter.h"
#include "ui/theme_palette.h"

namespace korvane {

// Draws the strip over `strip` (GUI points; `zoom` desktop points per GUI
// point) inside the GUI frame, and applies what was asked of it.
void show_takes_strip(AppState& app, Painter& painter, UiRect strip, const ThemePalette& pal, float zoom);

}  // namespace korvane
