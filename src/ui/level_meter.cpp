/*
 * Converts between decibels and a share of the meter's height, formats gain values, and paints the
 * two-bar level meter with its input-gain handle. The scale has two parts: +6 to 0 dB over the top
 * 0.22 of the height, and 0 to −68 dB over the next 0.765. meter_fraction and meter_gain_at
 * convert along that scale in opposite directions. When the meter shows input, draw_level_meter
 * runs the gain handle first, so a drag changes app.input_gain_db before the bars and the line are
 * painted. Output mode has no handle and uses three fixed coloured zones instead of two palette
 * zones.
 */
#include "ui/level_meter.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace korvane {

namespace {

// Shares of the height: the 0 dB and the -6 dB marks.
constexpr float k0dB = 0.22f;
constexpr float kMinus6dB = 0.2875f;

struct Zone {
  float top = 0.0f;  // shares of the height
  float bottom = 0.0f;
  Rgba colour;
};

void gain_handle(AppState& app, const UiRect& clip, PointerFrame& frame, float cx, float y_top, float h) {
  const float y = y_top + meter_fraction(app.input_gain_db) * h;
  // The hit area is 36 by 14 points around the line, cut to the painter's clip so it cannot catch
  // the pointer outside the canvas.
  const AreaResponse r = frame.area(PointerArea::GainHandle, intersect({cx - 18.0f, y - 7.0f, cx + 18.0f, y + 7.0f}, clip));
  if (r.hovered) {
    frame.cursor = CursorShape::ResizeVertical;
    frame.tooltip = "Input gain: " + gain_text(app.input_gain_db) +
                    ". Drag the line to change it, double-click to return to 0 dB.";
  }
  const ButtonFrame& primary = r.button(PointerButton::Primary);
  // Where the line was grabbed, so that it keeps its distance to the pointer.
  if (r.drag_started() && primary.origin) frame.owner_memory = primary.origin->y - y;
  if (r.double_clicked()) app.input_gain_db = 0.0f;
  if (r.dragged() && frame.pos) {
    const float at = frame.pos->y - frame.owner_memory.value_or(0.0f);
    // The share is clamped to [0, 1], so dragging past the ends gives +6 dB at the top or −inf at
    // the bottom.
    app.input_gain_db = meter_gain_at(std::clamp((at - y_top) / h, 0.0f, 1.0f));
  }
}

}  // namespace

float meter_fraction(float db) {
  // NaN, −inf and anything at or below −68 dB sit at the very bottom (1.0), past the 0.985 where
  // the linear part ends.
  if (std::isnan(db) || db <= -68.0f) return 1.0f;
  // Example: +3 dB gives (1 − 0.5) × 0.22 = 0.11. Everything from +6 dB up gives 0, the top.
  if (db >= 0.0f) return std::max(0.0f, (1.0f - std::min(db, 6.0f) / 6.0f) * k0dB);
  // Example: −34 dB gives 0.22 + 0.765 × 0.5 = 0.6025.
  return k0dB + 0.765f * db / -68.0f;
}

float meter_gain_at(float fraction) {
  const float f = std::clamp(fraction, 0.0f, 1.0f);
  // 0.985 is 0.22 + 0.765, where the scale reaches −68 dB, so any lower share means silence.
  if (f >= 0.985f) return -std::numeric_limits<float>::infinity();
  // This inverts meter_fraction: 0.11 gives +3 dB and 0.6025 gives −34 dB.
  const float db = f <= k0dB ? (1.0f - f / k0dB) * 6.0f : (f - k0dB) * -68.0f / 0.765f;
  return std::fabs(db) < 0.6f ? 0.0f : db;
}

std::string gain_text(float db) {
  if (!std::isfinite(db)) return "-inf dB";
  // Values within 0.05 dB of zero would print as +0.0 or −0.0, so they read "0 dB".
  if (std::fabs(db) < 0.05f) return "0 dB";
  return fmt::format("{:+.1f} dB", db);
}

void draw_level_meter(AppState& app, Painter& painter, const CanvasLayout& l, const ThemePalette& pal,
                      PointerFrame& frame) {
  const float cx = (l.lanes.right + l.canvas.right) / 2.0f;
  const float y_top = l.lanes.top + 6.0f;
  const float y_bottom = l.lanes.bottom - 6.0f;
  const float h = y_bottom - y_top;
  auto y_at = [&](float f) { return y_top + f * h; };
  const bool input = !app.meter_shows_output;
  // The new gain shows in everything below, this frame already.
  if (input) gain_handle(app, painter.clip(), frame, cx, y_top, h);

  const EngineShared& s = app.shared();
  const bool active = app.triggered || app.recording || app.monitoring || s.playing || s.click_preview;
  // The bars dim to 45% brightness when nothing is recording, playing, monitoring, triggered or
  // previewing the click.
  const float k = active ? 1.0f : 0.45f;
  std::array<Zone, 3> zones;
  size_t zone_count = 0;
  if (input) {
    // Zones are top and bottom shares. In input mode, accent runs from 0 dB down and danger runs
    // above 0 dB.
    zones[zone_count++] = {k0dB, 1.0f, pal.accent};
    zones[zone_count++] = {0.0f, k0dB, pal.danger};
  } else {
    zones[zone_count++] = {kMinus6dB, 1.0f, rgb_hex(0x46BE64)};
    zones[zone_count++] = {k0dB, kMinus6dB, rgb_hex(0xEBC83C)};
    zones[zone_count++] = {0.0f, k0dB, rgb_hex(0xE64137)};
  }

  for (size_t bar = 0; bar < 2; ++bar) {
    const float x0 = bar == 0 ? cx - 9.0f : cx + 1.0f;
    const float x1 = x0 + 8.0f;
    painter.fill_rounded_rect({x0, y_top, x1, y_bottom}, 1.0f, pal.surface);
    // The level is capped at 2.0, about +6 dB (20 × log10 2 ≈ 6.02), the top of the scale.
    const float v = std::min(app.meter_level[bar], 2.0f);
    // Levels at or below 0.0003 (about −70 dB, under the meter's floor) and NaN draw only the
    // empty track. This also keeps log10 away from zero.
    if (!(v > 0.0003f)) continue;
    const float y_v = y_at(meter_fraction(20.0f * std::log10(v)));
    for (size_t z = 0; z < zone_count; ++z) {
      // Each zone is filled only from the level's height down to the zone's bottom. A level at
      // share 0.5 fills only the lower part of the first zone, and the zones above it stay empty.
      const float top = std::max(y_at(zones[z].top), y_v);
      const float bottom = y_at(zones[z].bottom);
      if (top < bottom) painter.fill_rect({x0, top, x1, bottom}, scale_colour(zones[z].colour, k));
    }
  }

  // The gain line and its two end tabs are painted after the bars so they sit on top.
  if (!input) return;
  const float y = y_at(meter_fraction(app.input_gain_db));
  painter.line({cx - 14.0f, y}, {cx + 14.0f, y}, 2.0f, pal.text);
  painter.fill_rounded_rect({cx - 15.0f, y - 4.5f, cx - 12.0f, y + 4.5f}, 1.0f, pal.text);
  painter.fill_rounded_rect({cx + 12.0f, y - 4.5f, cx + 15.0f, y + 4.5f}, 1.0f, pal.text);
}

}  // namespace korvane
