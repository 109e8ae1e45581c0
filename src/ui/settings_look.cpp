/*
 * Picks fixed theme colours for the settings windows and places the Record options panel below its
 * button.
 */
#include "ui/settings_look.h"

#include <algorithm>

namespace korvane {

Rgba preferences_widget_fill(bool dark) { return rgb_hex(dark ? 0x1B1F27 : 0xC9CDD6); }

Rgba preferences_selection_fill(const ThemePalette& pal) { return scale_colour(pal.accent, 0.85f); }

Pt record_options_origin(const Rect& button) {
  // A button at x 100, 200 wide gives 300 − 322 = −22, raised to 8.
  return {std::max(button.x + button.w - 322.0f, 8.0f), button.y + button.h + 6.0f};
}

Rgba record_options_border(bool dark) { return rgb_hex(dark ? 0x2E3441 : 0xCFD4DE); }

Rgba record_options_fill(bool dark) { return rgb_hex(dark ? 0x202530 : 0xFFFFFF); }

}  // namespace korvane
