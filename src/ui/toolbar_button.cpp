/*
 * Sizes and paints a toolbar button from its look: an optional icon, label and drop-down caret
 * laid side by side and centred in the button. toolbar_button_width and paint_toolbar_button use
 * the same metrics, so the content the width makes room for is what the painter centres. Colours
 * go by priority: active, then hovered, then frameless, then the plain framed look.
 */
#include "ui/toolbar_button.h"

#include <algorithm>

namespace korvane {

namespace {

constexpr float kLabelSize = 13.5f;
constexpr float kCaretWidth = 13.0f;

struct Metrics {
  float icon_advance;
  float margin;
};

Metrics metrics_of(const ToolbarButtonLook& s) {
  // Icon-only buttons get a smaller icon advance and margin than labelled ones.
  return s.label.empty() ? Metrics{16.0f, 6.0f} : Metrics{22.0f, 11.0f};
}

float label_width(const ToolbarButtonLook& s, const TextMeasurer& m) {
  return s.label.empty() ? 0.0f : m.measure(s.label, kLabelSize, FontFace::Inter).x;
}

}  // namespace

float toolbar_button_width(const ToolbarButtonLook& s, const TextMeasurer& m) {
  const Metrics k = metrics_of(s);
  const float icon = s.icon != Icon::None ? k.icon_advance : 0.0f;
  const float caret = s.caret ? kCaretWidth : 0.0f;
  // min_width only widens: a 40-point label with an icon and a caret needs 11 + 22 + 40 + 13 + 11
  // = 97 points.
  return std::max(s.min_width, k.margin + icon + label_width(s, m) + caret + k.margin);
}

ToolbarButtonColours toolbar_button_colours(const ToolbarButtonLook& s, bool hovered, const ThemePalette& pal) {
  // Active comes before hover, so a hovered active button keeps its accent look; a hovered button
  // otherwise loses its outline.
  if (s.active) return {pal.accent_soft, faded(pal.accent, 0.6f), pal.accent};
  if (hovered) return {hover_fill(pal), std::nullopt, pal.text};
  // Frameless buttons draw neither fill nor outline, only dimmed content.
  if (s.frameless) return {std::nullopt, std::nullopt, pal.text_dim};
  return {pal.control, pal.border, pal.text};
}

void paint_toolbar_button(Painter& p, UiRect r, const ToolbarButtonLook& s, bool hovered, const ThemePalette& pal) {
  constexpr float kRadius = 8.0f;
  const ToolbarButtonColours c = toolbar_button_colours(s, hovered, pal);
  if (c.fill) p.fill_rounded_rect(r, kRadius, *c.fill);
  if (c.outline) p.rounded_rect(r, kRadius, 1.0f, *c.outline);

  const Metrics k = metrics_of(s);
  const bool has_icon = s.icon != Icon::None;
  const float label_w = label_width(s, p.measurer());
  const float icon_w = has_icon ? k.icon_advance : 0.0f;
  const float caret_w = s.caret ? kCaretWidth : 0.0f;
  const float cy = (r.top + r.bottom) / 2.0f;
  // The margins do not enter here, so a button widened by min_width still centres its content.
  const float x0 = (r.left + r.right) / 2.0f - (icon_w + label_w + caret_w) / 2.0f;
  // The icon is placed 8 points past x0 on icon-only buttons, 7 when a label follows.
  if (has_icon) draw_icon(p, s.icon, x0 + (s.label.empty() ? 8.0f : 7.0f), cy, c.content);
  const float label_x = x0 + icon_w;
  if (!s.label.empty()) {
    const Pt size = p.measurer().measure(s.label, kLabelSize, FontFace::Inter);
    p.text({label_x, cy - size.y / 2.0f}, s.label, kLabelSize, FontFace::Inter, c.content);
  }
  if (s.caret) {
    // The caret follows the icon and the label, never over them.
    const float n = label_x + label_w + (s.label.empty() ? kCaretWidth * 0.5f : 8.0f);
    const Pt chevron[] = {{n - 3.0f, cy - 1.5f}, {n, cy + 1.5f}, {n + 3.0f, cy - 1.5f}};
    // The caret is always drawn in the dim text colour, even on an active or hovered button.
    p.polyline(chevron, 1.5f, pal.text_dim);
  }
}

}  // namespace korvane
