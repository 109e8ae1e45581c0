/*
 * Formats and paints the tempo and meter badges. Each measures its text at 12.5 points, fills a
 * rounded box sized from that measure in the background colour scaled to 0.7, then draws the text
 * so its vertical centre lies on y. The tempo badge also draws a small note left of the number
 * and, on a ramp, a word after it, and returns its size so the caller can place the next badge.
 */
#include "ui/tempo_badges.h"

#include <fmt/format.h>

#include <algorithm>

namespace korvane {

namespace {

constexpr float kBadgeTextSize = 12.5f;
constexpr float kSuffixGap = 4.0f;
constexpr float kBadgeRadius = 3.0f;

// A badge's box around text of size (w, h) whose top is at d.
void badge_box(Painter& p, float left, float right, float d, float h, const ThemePalette& palette) {
  // The box reaches one point above and below the text's height.
  p.fill_rounded_rect({left, d - 1.0f, right, d + h + 1.0f}, kBadgeRadius, scale_colour(palette.bg, 0.7f));
}

const char* ramp_word(RampKind ramp) {
  switch (ramp) {
    case RampKind::Falling:
      return "rit";
    case RampKind::Rising:
      return "accel";
    case RampKind::None:
      break;
  }
  // None, or any value outside the enum, gives nullptr, which the tempo badge treats as no suffix.
  return nullptr;
}

}  // namespace

std::string tempo_badge_text(float bpm) {
  std::string s = fmt::format("{:.3f}", bpm);
  while (!s.empty() && s.back() == '0') s.pop_back();
  // The zero loop stops at the point, so 100.000 loses only the zeros after it and keeps 100 once
  // the bare point goes.
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

std::string meter_badge_text(uint32_t beats_per_bar) { return fmt::format("{}/4", beats_per_bar); }

Pt draw_tempo_badge(Painter& painter, float x, float y, float bpm, RampKind ramp, Rgba text_colour,
                    const ThemePalette& palette) {
  const TextMeasurer& m = painter.measurer();
  const std::string number = tempo_badge_text(bpm);
  const char* suffix = ramp_word(ramp);
  Pt size = m.measure(number, kBadgeTextSize, FontFace::Inter);
  // The suffix starts 4 points after the number; the combined size spans both words and takes the
  // taller height.
  float suffix_x = size.x + kSuffixGap;
  if (suffix) {
    Pt s = m.measure(suffix, kBadgeTextSize, FontFace::Inter);
    size = {suffix_x + s.x, std::max(size.y, s.y)};
  }
  const float d = y - size.y / 2.0f;
  // The box runs from 3 left of x to 14 past the text width, with the text starting at x + 11; the
  // returned size equals this box, width size.x + 17 and height size.y + 2.
  badge_box(painter, x - 3.0f, x + size.x + 14.0f, d, size.y, palette);
  // The note's head sits just below y and its stem rises to 5.6 above it, all inside the 11 points
  // before the text.
  painter.fill_circle({x + 2.6f, y + 3.4f}, 2.7f, text_colour);
  painter.line({x + 5.1f, y + 3.2f}, {x + 5.1f, y - 5.6f}, 1.3f, text_colour);
  painter.text({x + 11.0f, d}, number, kBadgeTextSize, FontFace::Inter, text_colour);
  if (suffix) painter.text({x + 11.0f + suffix_x, d}, suffix, kBadgeTextSize, FontFace::Inter, text_colour);
  return {size.x + 17.0f, size.y + 2.0f};
}

void draw_meter_badge(Painter& painter, float x, float y, uint32_t beats_per_bar, Rgba text_colour,
                      const ThemePalette& palette) {
  const std::string text = meter_badge_text(beats_per_bar);
  const Pt size = painter.measurer().measure(text, kBadgeTextSize, FontFace::Inter);
  const float d = y - size.y / 2.0f;
  badge_box(painter, x - 3.0f, x + size.x + 3.0f, d, size.y, palette);
  painter.text({x, d}, text, kBadgeTextSize, FontFace::Inter, text_colour);
}

}  // namespace korvane
