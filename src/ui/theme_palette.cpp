/*
 * Holds the colour values of both themes and derives the hover fill from them. The values are
 * given by position, so each list must follow ThemePalette's field order, bg first and danger
 * last.
 */
#include "ui/theme_palette.h"

namespace korvane {

ThemePalette theme_palette(bool dark) {
  if (dark) {
    return {rgb_hex(0x1B1F27), rgb_hex(0x181C24), rgb_hex(0x202530), rgb_hex(0xE9ECF3),
            rgb_hex(0x8A93A8), rgb_hex(0x2E3441), rgb_hex(0xFF8A4C), rgb_hex(0x382822),
            rgb_hex(0x6D7899), rgb_hex(0x222732), rgb_hex(0xEF4F5B)};
  }
  return {rgb_hex(0xF6F7F9), rgb_hex(0xECEEF2), rgb_hex(0xFFFFFF), rgb_hex(0x1D2330),
          rgb_hex(0x5D667A), rgb_hex(0xCFD4DE), rgb_hex(0xD9622B), rgb_hex(0xF3D3C2),
          rgb_hex(0x9AA3B5), rgb_hex(0xE3E6EC), rgb_hex(0xC62828)};
}

// Uses only control and text, so the hover fill follows whichever theme p came from.
Rgba hover_fill(const ThemePalette& p) { return blend_colours(p.control, 0.93f, p.text, 0.07f); }

}  // namespace korvane
