#pragma once
// Pure layout and colours of the dialog windows: the centred button row and
// the Amp window's three gain sliders.
#include <array>
#include <span>
#include <string>

#include "ui/painter.h"
#include "ui/theme_palette.h"

namespace korvane {

// The left space before a row of buttons of `widths`, `gap` apart, centred
// in `available`: never below 0, rounded to 1/32 point.
float centered_row_offset(float available, std::span<const float> widths, float gap);

// The Amp window's gains go from 0 to 4 on sliders 220 points long.
inline constexpr float kAmpMaxGain = 4.0f;
inline constexpr float kAmpSliderLength = 220.0f;
inline constexpr float kAmpAreaHeight = 272.0f;

// Column i's colour, from the theme's accent: 0 left (green − 40, blue − 10),
// 1 both (the accent), 2 right (green min(green, 215) + 40, blue − 20).
Rgba amp_column_colour(const ThemePalette& pal, size_t column);
// The rail colour of the sliders: 12151B dark, C4C9D4 light.
Rgba amp_rail_colour(bool dark);
// "{:.0f}%" of gain × 100.
std::string amp_percent_text(float gain);

struct AmpColumn {
  UiRect column;
  Pt caption;  // centre of the caption line
  UiRect slider;  // the rail, 220 long and 12 wide
  Pt percent;  // centre of the value line
};
// The three columns of an area `width` wide whose top-left is `origin`.
std::array<AmpColumn, 3> amp_columns(Pt origin, float width);
// The gain a pointer at `y` sets on a slider.
float amp_gain_at(const UiRect& slider, float y);

// Paints one column: caption, rail, the filled part at 85 % of its colour,
// the handle and the percent line.
void paint_amp_column(Painter& p, const AmpColumn& col, const char* caption, float gain, Rgba colour,
                      const ThemePalette& pal, bool dark);

}  // namespace korvane
