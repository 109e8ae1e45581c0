#pragma once
// Colours and placement of the settings windows: the Preferences window's
// widget fills and the Record options panel floating under its button.
#include "platform/geometry.h"
#include "ui/painter.h"
#include "ui/theme_palette.h"

namespace korvane {

// The fill of the Preferences window's widgets, idle, hovered or held:
// 1B1F27 dark, C9CDD6 light.
Rgba preferences_widget_fill(bool dark);
// Its selection fill: the accent at 85 %, alpha included.
Rgba preferences_selection_fill(const ThemePalette& pal);

// The Record options panel: 296 points wide, 6 points under its button,
// its left edge 322 points left of the button's right edge but at least 8
// from the window's.
inline constexpr float kRecordOptionsWidth = 296.0f;
Pt record_options_origin(const Rect& button);
// Its frame: a one-point border and a fill.
Rgba record_options_border(bool dark);
Rgba record_options_fill(bool dark);

}  // namespace korvane
