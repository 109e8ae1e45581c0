/*
 * Turns a varispeed factor into a knob position and back, reads drag, scroll and double-click
 * input into a new factor, and paints the knob. `turn_knob` and `paint_varispeed_knob` both go
 * through `knob_value`, which maps speeds 0.5x to 2x onto -1 to +1, so the dial and the input
 * share one scale. `knob_box_size` fixes the box that the caller places before it calls the other
 * two.
 */
#include "toolbar/varispeed_knob.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <fmt/format.h>

#include "ui/shared_widgets.h"

namespace korvane {

namespace {

// The point at `degrees` clockwise from straight up, `r` from `k`.
Pt on_dial(Pt k, float r, double degrees) {
  // Degrees become radians; x uses sin and y subtracts cos because screen y grows downward, so 0
  // degrees points straight up and 90 points right.
  const double a = degrees * std::numbers::pi / 180.0;
  return {k.x + r * static_cast<float>(std::sin(a)), k.y - r * static_cast<float>(std::cos(a))};
}

}  // namespace

// log2 makes the scale symmetric: 0.5x gives -1, 1x gives 0 and 2x gives +1. Anything outside that
// range is clamped, so 4x also shows as +1.
float knob_value(float varispeed) { return std::clamp(std::log2(varispeed), -1.0f, 1.0f); }

std::optional<float> turn_knob(float varispeed, const KnobInput& in) {
  float v = knob_value(varispeed);
  bool moved = false;
  // Dragging up (negative dy) speeds up; 80 points cover one full unit, so 80 points up from 1x
  // reaches 2x.
  if (in.dragged) v = std::clamp(v - in.dy / 80.0f, -1.0f, 1.0f), moved = true;
  // Scroll counts only while hovered, at 400 scroll units per unit of knob. A double-click later
  // in the same frame overrides both drag and scroll.
  if (in.hovered && in.scroll != 0.0f) v = std::clamp(v + in.scroll / 400.0f, -1.0f, 1.0f), moved = true;
  if (in.double_clicked) v = 0.0f, moved = true;
  if (!moved) return std::nullopt;
  // Values within 0.02 of the middle snap to exactly 1x, so the knob can be brought back to normal
  // speed by hand.
  if (std::fabs(v) < 0.02f) v = 0.0f;
  return std::exp2(v);
}

Pt knob_box_size(const TextMeasurer& m) { return {m.measure("2.00x", 12.5f, FontFace::Inter).x + 40.0f + 10.0f, 32.0f}; }

void paint_varispeed_knob(Painter& p, const ThemePalette& pal, UiRect box, float varispeed, float shown,
                          bool highlighted) {
  panel_frame(p, pal, box, highlighted);
  const float v = knob_value(varispeed);
  const float cy = (box.top + box.bottom) * 0.5f;
  const Pt k{box.left + 20.0f, cy};
  std::vector<Pt> track;
  // The track is 81 points on a 12.5 radius, from -135 to +135 degrees, so the full range spans
  // 270 degrees.
  for (int i = 0; i <= 80; ++i) track.push_back(on_dial(k, 12.5f, 135.0 * (2.0 * i / 80.0 - 1.0)));
  p.polyline(track, 2.5f, pal.text_dim);
  if (v != 0.0f) {
    // The accent arc gets about 40 segments per unit of |v|, with at least 2 so that a tiny offset
    // still draws.
    const int m = std::max(static_cast<int>(std::ceil(std::fabs(v) * 40.0f)), 2);
    std::vector<Pt> arc;
    for (int i = 0; i <= m; ++i) arc.push_back(on_dial(k, 12.5f, 135.0 * v * i / m));
    p.polyline(arc, 2.5f, pal.accent);
  }
  // The pointer runs from radius 3 to 11.5 at the same angle as the arc's end.
  p.line(on_dial(k, 3.0f, 135.0 * v), on_dial(k, 11.5f, 135.0 * v), 2.5f, pal.text);
  const float x = box.left + 40.0f;
  text_left(p, x, cy - 7.0f, "Speed", 10.5f, FontFace::Inter, pal.text_dim);
  // The text shows `shown`, which is the caller's value from before this frame's input, in accent
  // colour whenever it is not exactly 1x.
  text_left(p, x, cy + 6.0f, fmt::format("{:.2f}x", shown), 12.5f, FontFace::Inter,
            shown == 1.0f ? pal.text : pal.accent);
}

}  // namespace korvane
