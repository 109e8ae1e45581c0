#pragma once
// The toolkit widgets' look in each theme, built from the theme's palette
// so that stock widgets (text fields, sliders, combo boxes, scroll areas,
// tooltips) match the window's own drawing.
#include "platform/gui_visuals.h"
#include "ui/theme_palette.h"

namespace korvane {

GuiVisuals theme_visuals(bool dark);
// Both themes, for the shell.
ThemeVisuals window_theme_visuals();

// A palette colour as the toolkit takes it (straight alpha).
GuiColour gui_colour(Rgba premultiplied);

}  // namespace korvane
