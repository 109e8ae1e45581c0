/*
 * Paints small panel widgets straight through a Painter, with no state kept between calls. The
 * segmented choice takes its segment rects from segment_rects, so hit tests can reuse the same
 * geometry, and both painters place their labels through text_left or text_centred. step_opening
 * and opening_height_share work as a pair: the first advances an openness value once per frame,
 * and the second turns that value into an eased height share.
 */
#include "ui/shared_widgets.h"

#include <algorithm>

namespace korvane {

void panel_frame(Painter& p, const ThemePalette& pal, UiRect r, bool highlighted) {
  p.fill_rounded_rect(r, 8.0f, pal.surface);
  p.rounded_rect(r, 8.0f, 1.0f, highlighted ? faded(pal.accent, 0.7f) : pal.border);
}

void paint_toggle_switch_row(Painter& p, const ThemePalette& pal, UiRect row, bool on, std::string_view label,
                             bool enabled) {
  // The label and the pill share one vertical centre, the row's middle.
  const float cy = (row.top + row.bottom) * 0.5f;
  text_left(p, row.left, cy, label, 13.5f, FontFace::Inter, enabled ? pal.text : scale_colour(pal.text_dim, 0.6f));
  const float cx = row.right - 18.0f;
  const UiRect pill{cx - 18.0f, cy - 10.0f, cx + 18.0f, cy + 10.0f};
  Rgba fill = on ? pal.accent : hover_fill(pal);
  if (!enabled) fill = scale_colour(fill, 0.5f);
  p.fill_rounded_rect(pill, 10.0f, fill);
  // The knob sits at the right end when on and at the left end when off, 10 points in from the
  // pill's edge.
  if (on)
    p.fill_circle({pill.right - 10.0f, cy}, 7.0f, rgb_hex(0xFFFFFF));
  else
    p.fill_circle({pill.left + 10.0f, cy}, 7.0f, pal.text_dim);
}

std::array<UiRect, 3> segment_rects(UiRect box) {
  // There is a 3-point inset on every side and three equal widths; a box 96 wide gives segments 30
  // wide starting at left + 3, 33 and 63.
  const float w = (box.width() - 6.0f) / 3.0f;
  std::array<UiRect, 3> out;
  for (size_t i = 0; i < 3; ++i) {
    const float left = box.left + 3.0f + static_cast<float>(i) * w;
    out[i] = {left, box.top + 3.0f, left + w, box.bottom - 3.0f};
  }
  return out;
}

void paint_segmented_choice(Painter& p, const ThemePalette& pal, UiRect box,
                            const std::array<std::string_view, 3>& labels, size_t selected,
                            std::optional<size_t> hovered) {
  p.fill_rounded_rect(box, 9.0f, pal.surface);
  p.rounded_rect(box, 9.0f, 1.0f, pal.border);
  const std::array<UiRect, 3> seg = segment_rects(box);
  for (size_t i = 0; i < 3; ++i) {
    Rgba label = pal.text_dim;
    // The selected fill wins over the hover fill, and an empty hovered never matches.
    if (i == selected) {
      p.fill_rounded_rect(seg[i], 7.0f, hover_fill(pal));
      label = pal.text;
    } else if (hovered == i) {
      p.fill_rounded_rect(seg[i], 7.0f, pal.control);
    }
    text_centred(p, {(seg[i].left + seg[i].right) * 0.5f, (seg[i].top + seg[i].bottom) * 0.5f}, labels[i], 12.5f,
                 FontFace::Inter, label);
  }
}

float text_left(Painter& p, float x, float cy, std::string_view s, float size, FontFace face, Rgba c) {
  const Pt m = p.measurer().measure(s, size, face);
  p.text({x, cy - m.y * 0.5f}, s, size, face, c);
  return m.x;
}

void text_centred(Painter& p, Pt centre, std::string_view s, float size, FontFace face, Rgba c) {
  const Pt m = p.measurer().measure(s, size, face);
  p.text({centre.x - m.x * 0.5f, centre.y - m.y * 0.5f}, s, size, face, c);
}

float step_opening(float openness, bool open, float seconds) {
  // The movement is linear in time; negative seconds count as 0, and 0.075 s moves openness by
  // 0.5.
  const float step = std::max(seconds, 0.0f) / kOpeningSeconds;
  return open ? std::min(openness + step, 1.0f) : std::max(openness - step, 0.0f);
}

float opening_height_share(float openness) {
  const float t = std::clamp(openness, 0.0f, 1.0f);
  // Smoothstep: 0.25 maps to 0.15625 and 0.5 to 0.5, with a flat slope at both ends.
  return t * t * (3.0f - 2.0f * t);
}

}  // namespace korvane
