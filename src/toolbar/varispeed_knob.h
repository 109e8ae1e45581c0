#pragma once
// The varispeed knob of the transport row: playback speed with pitch from
// 0.5x to 2x, kept as v = log2 of the factor within −1 .. 1, turned by
// dragging and scrolling, reset by a double click, drawn as an arc.
#include <optional>

#include "ui/painter.h"
#include "ui/theme_palette.h"

namespace korvane {

// What the pointer did to the knob this frame, in GUI points.
struct KnobInput {
  bool dragged = false;
  float dy = 0.0f;  // downward positive
  bool hovered = false;
  float scroll = 0.0f;  // vertical
  bool double_clicked = false;
};

float knob_value(float varispeed);
// The new factor when the input moved the knob; none when it did not.
// A value within 0.02 of 0 snaps to exactly 1x.
std::optional<float> turn_knob(float varispeed, const KnobInput& in);

// The box's size: the "2.00x" label at 12.5, the knob and margins.
Pt knob_box_size(const TextMeasurer& m);
// Paints the knob turned to `varispeed` in `box`, with the factor of the
// frame's start, `shown`, as its text (the text follows one frame later).
void paint_varispeed_knob(Painter& p, const ThemePalette& pal, UiRect box, float varispeed, float shown,
                          bool highlighted);

}  // namespace korvane
