#pragma once
// The two-bar level meter in the canvas's right margin and, while it shows
// the input, the input-gain line over it: dragged up or down it sets the
// gain, a double-click returns it to 0 dB. Meter and line share one scale
// from decibels to a share of the meter's height.
#include <string>

#include "app/app_state.h"
#include "ui/canvas_layout.h"
#include "ui/painter.h"
#include "ui/pointer_frame.h"
#include "ui/theme_palette.h"

namespace korvane {

// Share of the meter height below its top for a level in dB: +6 dB and more
// at the top, 0 dB at 0.22, -68 dB, anything lower and -inf at the bottom.
float meter_fraction(float db);
// The gain for a share of the height: -inf from 0.985 down; within 0.6 dB
// of 0 it is exactly 0.
float meter_gain_at(float fraction);

// "0 dB", "-inf dB", "+3.0 dB".
std::string gain_text(float db);

// Runs the gain handle, then paints the bars and the gain line.
void draw_level_meter(AppState& app, Painter& painter, const CanvasLayout& layout, const ThemePalette& palette,
                      PointerFrame& frame);

}  // namespace korvane
