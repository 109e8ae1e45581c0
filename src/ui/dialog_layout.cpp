/*
 * Computes and paints dialog layouts: the offset that centres a button row, and the Amp window's
 * three columns. Each column has a caption, a vertical rail with a fill and a handle, and a
 * percent line. amp_gain_at and paint_amp_column use the same gain-to-height mapping on the rail,
 * so a drag and its painting agree.
 */
#include "ui/dialog_layout.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace korvane {

namespace {

constexpr float kRailWidth = 12.0f;
constexpr float kCaptionSize = 13.5f;

// Subtracts, stopping at 0 instead of wrapping.
uint8_t minus(uint8_t v, int d) { return static_cast<uint8_t>(std::max(0, static_cast<int>(v) - d)); }

void centred_text(Painter& p, Pt centre, std::string_view s, float size, Rgba c) {
  const Pt m = p.measurer().measure(s, size, FontFace::Inter);
  p.text({centre.x - m.x / 2, centre.y - m.y / 2}, s, size, FontFace::Inter, c);
}

}  // namespace

float centered_row_offset(float available, std::span<const float> widths, float gap) {
  float total = 0.0f;
  for (float w : widths) total += w;
  if (!widths.empty()) total += gap * static_cast<float>(widths.size() - 1);
  // Example: available 300, widths 80 and 100, gap 10 gives a total of 190 and an offset of 55. A
  // row wider than the space gives 0.
  return std::round(std::max(0.0f, (available - total) / 2) * 32.0f) / 32.0f;
}

Rgba amp_column_colour(const ThemePalette& pal, size_t column) {
  Rgba c = pal.accent;
  if (column == 0) {
    c.g = minus(c.g, 40);
    c.b = minus(c.b, 10);
  } else if (column == 2) {
    // Green is capped at 215 first so that adding 40 cannot pass 255.
    c.g = static_cast<uint8_t>(std::min<int>(c.g, 215) + 40);
    c.b = minus(c.b, 20);
  }
  return c;
}

Rgba amp_rail_colour(bool dark) { return dark ? rgb_hex(0x12151B) : rgb_hex(0xC4C9D4); }

std::string amp_percent_text(float gain) { return fmt::format("{:.0f}%", gain * 100.0f); }

std::array<AmpColumn, 3> amp_columns(Pt origin, float width) {
  std::array<AmpColumn, 3> cols;
  const float w = width / 3.0f;
  for (size_t i = 0; i < 3; ++i) {
    const float left = origin.x + w * static_cast<float>(i), cx = left + w / 2;
    cols[i].column = {left, origin.y, left + w, origin.y + kAmpAreaHeight};
    cols[i].caption = {cx, origin.y + 9.0f + kCaptionSize / 2};
    // The rail starts 26 points below the area's top and is centred in its third of the width.
    cols[i].slider = {cx - kRailWidth / 2, origin.y + 26.0f, cx + kRailWidth / 2, origin.y + 26.0f + kAmpSliderLength};
    cols[i].percent = {cx, origin.y + kAmpAreaHeight - 9.0f - kCaptionSize / 2};
  }
  return cols;
}

float amp_gain_at(const UiRect& slider, float y) {
  // t is 1 at the rail's top and 0 at its bottom. For example, on a 220-point rail, y 55 above the
  // bottom gives t 0.25 and gain 1.
  const float t = (slider.bottom - y) / slider.height();
  return std::clamp(t, 0.0f, 1.0f) * kAmpMaxGain;
}

void paint_amp_column(Painter& p, const AmpColumn& col, const char* caption, float gain, Rgba colour,
                      const ThemePalette& pal, bool dark) {
  centred_text(p, col.caption, caption, kCaptionSize, pal.text_dim);
  const UiRect& r = col.slider;
  p.fill_rounded_rect(r, kRailWidth / 2, amp_rail_colour(dark));
  const float y = r.bottom - std::clamp(gain / kAmpMaxGain, 0.0f, 1.0f) * r.height();
  // The fill is drawn only when the gain is above 0, so an empty rail has no sliver.
  if (y < r.bottom) p.fill_rounded_rect({r.left, y, r.right, r.bottom}, kRailWidth / 2, scale_colour(colour, 0.85f));
  p.fill_circle({(r.left + r.right) / 2, y}, 8.0f, pal.text);
  centred_text(p, col.percent, amp_percent_text(gain), kCaptionSize, pal.text);
}

}  // namespace korvane
