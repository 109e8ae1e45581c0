/*
 * Lays out, paints and resolves a modal message box described by a MessageBoxSpec.
 * layout_message_box wraps the title, message and detail to fixed widths and sizes the card around
 * the taller of the icon and the text. It centres the card in the window and places the buttons,
 * with Ghost buttons packed left and the rest right-aligned. paint_message_box draws from that
 * layout and the same spec, with shared look helpers for buttons and icons. message_box_answer
 * turns a click, Enter or Escape into a button index.
 */
#include "ui/message_box.h"

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

constexpr Rgba kWhite{255, 255, 255, 255};
constexpr float kContentWidth = 356.0f;
constexpr float kMarginX = 22.0f, kMarginTop = 22.0f, kMarginBottom = 18.0f;
constexpr float kIconSize = 40.0f, kIconGap = 16.0f, kTextWidth = 300.0f, kTextGap = 6.0f;
constexpr float kButtonHeight = 32.0f, kButtonGap = 8.0f, kRowGap = 20.0f;
constexpr float kTitleSize = 15.5f, kMessageSize = 13.0f, kDetailSize = 11.5f, kLabelSize = 13.5f;
constexpr float kDetailPadX = 10.0f, kDetailPadY = 8.0f;

// "Ag" has both an ascender and a descender, so its measured height serves as one full line of
// that face and size.
float line_height(float size, FontFace face, const TextMeasurer& m) { return m.measure("Ag", size, face).y; }

// Example: 10.04 → round(321.28) / 32 = 321 / 32 = 10.03125.
float round_to_32nd(float v) { return std::round(v * 32.0f) / 32.0f; }

// The length of the UTF-8 character starting with byte `b`.
size_t utf8_length(unsigned char b) { return b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4; }

}  // namespace

DialogButtonLook dialog_button_look(ButtonStyle style, const ThemePalette& pal, bool hovered) {
  switch (style) {
    case ButtonStyle::Primary:
      // On hover, Primary blends 12% white into the accent and keeps its dark label.
      return {hovered ? blend_colours(pal.accent, 0.88f, kWhite, 0.12f) : pal.accent, std::nullopt, rgb_hex(0x1A0F08)};
    case ButtonStyle::Danger:
      return {hovered ? blend_colours(pal.danger, 0.9f, kWhite, 0.1f) : pal.danger, std::nullopt, kWhite};
    case ButtonStyle::Secondary:
      return {hovered ? blend_colours(pal.control, 0.92f, pal.text, 0.08f) : pal.control, pal.border, pal.text};
    case ButtonStyle::Ghost:
      // Ghost has no border and gets a fill only on hover, when its label also brightens from
      // text_dim to text.
      return {hovered ? std::optional<Rgba>(pal.surface) : std::nullopt, std::nullopt, hovered ? pal.text : pal.text_dim};
  }
  // Reached only by a value outside the enum; it returns an all-default look.
  return {};
}

MessageIconColours message_icon_colours(MessageIcon icon, const ThemePalette& pal) {
  switch (icon) {
    case MessageIcon::Warning: return {scale_colour(pal.accent, 0.16f), pal.accent};
    case MessageIcon::Error: return {scale_colour(pal.danger, 0.16f), pal.danger};
    // Info uses fixed colours instead of palette ones, the same in both themes.
    case MessageIcon::Info: return {Rgba{23, 28, 41, 41}, rgb_hex(0x8FB0FF)};
  }
  return {};
}

std::vector<std::string> wrap_text(std::string_view text, float width, float size, FontFace face,
                                   const TextMeasurer& m) {
  std::vector<std::string> lines;
  std::string line;
  // Each check measures the whole candidate line, not just the added word.
  auto fits = [&](std::string_view s) { return m.measure(s, size, face).x <= width; };
  size_t at = 0;
  // The <= lets the word after the last space, or an empty text, go through once. Splitting is on
  // single spaces, so two spaces in a row make an empty word that keeps an extra space. Example:
  // "a b" yields "a" at 0, "b" at 2, then at becomes 4 and the loop ends.
  while (at <= text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(at, end - at);
    std::string joined = line.empty() ? std::string(word) : line + " " + std::string(word);
    if (fits(joined)) {
      line = std::move(joined);
    } else {
      if (!line.empty()) lines.push_back(std::move(line));
      line.clear();
      // A word wider than the line is broken between its characters.
      for (size_t i = 0; i < word.size();) {
        // The min with what is left stops a truncated multi-byte sequence at the end of the word
        // from reading past it.
        const size_t n = std::min(utf8_length(static_cast<unsigned char>(word[i])), word.size() - i);
        std::string next = line + std::string(word.substr(i, n));
        // A character starts a new line only when the line already has content, so one character
        // wider than the width still goes onto a line by itself.
        if (!line.empty() && !fits(next)) {
          lines.push_back(std::move(line));
          next = std::string(word.substr(i, n));
        }
        line = std::move(next);
        i += n;
      }
    }
    // Skipping one past end steps over the space; after the last word it moves past size and ends
    // the loop.
    at = end + 1;
  }
  // The final partial line is kept, and an empty text still yields one empty line.
  if (!line.empty() || lines.empty()) lines.push_back(std::move(line));
  return lines;
}

Pt dialog_button_size(std::string_view label, const TextMeasurer& m) {
  // The label's width plus 16 points each side, at the fixed 32-point height.
  return {m.measure(label, kLabelSize, FontFace::InterSemibold).x + 32.0f, kButtonHeight};
}

std::vector<UiRect> message_box_button_rects(const std::vector<DialogButton>& buttons, UiRect row,
                                             const TextMeasurer& m) {
  std::vector<UiRect> rects(buttons.size());
  auto place = [&](size_t i, float x) {
    const Pt size = dialog_button_size(buttons[i].label, m);
    rects[i] = {x, row.top, x + size.x, row.top + size.y};
    return x + size.x + kButtonGap;
  };
  float x = row.left;
  float right_width = 0.0f;
  size_t right_count = 0;
  // The first pass places Ghost buttons from the left in order and only adds up the widths of the
  // others.
  for (size_t i = 0; i < buttons.size(); ++i) {
    if (buttons[i].style == ButtonStyle::Ghost) {
      x = place(i, x);
    } else {
      right_width += dialog_button_size(buttons[i].label, m).x;
      ++right_count;
    }
  }
  if (right_count == 0) return rects;
  // Example: row 0..356, one Ghost 80 wide leaves x at 88. Others 90 and 100 wide give gap 356 −
  // 88 − 190 − 8 = 70, placing them at 158..248 and 256..356, flush right. When they do not fit,
  // the gap is 0 and they run past the right edge.
  const float gap = std::max(0.0f, row.right - x - right_width - kButtonGap * static_cast<float>(right_count - 1));
  x += round_to_32nd(gap);
  for (size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i].style != ButtonStyle::Ghost) x = place(i, x);
  return rects;
}

MessageBoxLayout layout_message_box(const MessageBoxSpec& spec, UiRect window, const TextMeasurer& m) {
  MessageBoxLayout l;
  l.backdrop = window;
  l.title_lines = wrap_text(spec.title, kTextWidth, kTitleSize, FontFace::InterSemibold, m);
  if (!spec.message.empty()) l.message_lines = wrap_text(spec.message, kTextWidth, kMessageSize, FontFace::Inter, m);
  // An empty message adds no lines and no gap. A detail, even an empty string, gets a padded box,
  // wrapped 20 points narrower than the text.
  if (spec.detail)
    l.detail_lines = wrap_text(*spec.detail, kTextWidth - 2 * kDetailPadX, kDetailSize, FontFace::Monospace, m);

  const float title_h = line_height(kTitleSize, FontFace::InterSemibold, m);
  const float message_h = line_height(kMessageSize, FontFace::Inter, m);
  const float detail_h = line_height(kDetailSize, FontFace::Monospace, m);
  const float titles_h = title_h * static_cast<float>(l.title_lines.size());
  float text_h = titles_h;
  if (!l.message_lines.empty()) text_h += kTextGap + message_h * static_cast<float>(l.message_lines.size());
  float detail_box_h = 0.0f;
  if (spec.detail) {
    detail_box_h = 2 * kDetailPadY + detail_h * static_cast<float>(l.detail_lines.size());
    text_h += kTextGap + detail_box_h;
  }
  // The row is at least as tall as the 40-point icon.
  const float row_h = std::max(kIconSize, text_h);
  const float width = kMarginX * 2 + kContentWidth;
  // The card is 22 + 22 + 356 = 400 wide. With a single short title (row 40), it is 22 + 40 + 20 +
  // 32 + 18 = 132 tall.
  const float height = kMarginTop + row_h + kRowGap + kButtonHeight + kMarginBottom;
  // Rounding puts the card on whole points even when the window's free space is odd.
  const float left = std::round(window.left + (window.width() - width) / 2);
  const float top = std::round(window.top + (window.height() - height) / 2);
  l.card = {left, top, left + width, top + height};

  const float cl = left + kMarginX, ct = top + kMarginTop;
  l.icon = {cl, ct, cl + kIconSize, ct + kIconSize};
  // The text column starts 22 + 40 + 16 = 78 points from the card's left. Its 300-point width ends
  // at 378, leaving the 22-point margin.
  l.text_left = cl + kIconSize + kIconGap;
  l.text_top = ct;
  float y = ct + titles_h;
  if (!l.message_lines.empty()) {
    l.message_top = y + kTextGap;
    y = l.message_top + message_h * static_cast<float>(l.message_lines.size());
  }
  // The detail box follows the message, or the title when there is no message, and spans the full
  // text width.
  if (spec.detail) l.detail_box = {l.text_left, y + kTextGap, l.text_left + kTextWidth, y + kTextGap + detail_box_h};

  // The button row spans the content width, 20 points below the taller of the icon and the text.
  const UiRect row{cl, ct + row_h + kRowGap, cl + kContentWidth, ct + row_h + kRowGap + kButtonHeight};
  l.buttons = message_box_button_rects(spec.buttons, row, m);
  return l;
}

void paint_message_icon(Painter& p, MessageIcon icon, Pt c, Rgba colour) {
  constexpr float w = 2.0f;
  switch (icon) {
    case MessageIcon::Warning: {
      const Pt triangle[] = {{c.x, c.y - 8.5f}, {c.x + 9.5f, c.y + 7.5f}, {c.x - 9.5f, c.y + 7.5f}};
      p.closed_polyline(triangle, w, colour);
      p.line({c.x, c.y - 3}, {c.x, c.y + 2}, w, colour);
      p.fill_circle({c.x, c.y + 4.8f}, 1.2f, colour);
      break;
    }
    case MessageIcon::Error:
      p.circle(c, 9, w, colour);
      p.line({c.x - 3.5f, c.y - 3.5f}, {c.x + 3.5f, c.y + 3.5f}, w, colour);
      p.line({c.x + 3.5f, c.y - 3.5f}, {c.x - 3.5f, c.y + 3.5f}, w, colour);
      break;
    case MessageIcon::Info:
      p.circle(c, 9, w, colour);
      p.line({c.x, c.y - 0.5f}, {c.x, c.y + 4.5f}, w, colour);
      p.fill_circle({c.x, c.y - 3.8f}, 1.2f, colour);
      break;
  }
}

void paint_message_backdrop(Painter& p, UiRect window) { p.fill_rect(window, Rgba{0, 0, 0, 150}); }

void paint_message_box(Painter& p, const MessageBoxLayout& l, const MessageBoxSpec& spec, const ThemePalette& pal,
                       std::optional<size_t> hovered) {
  const TextMeasurer& m = p.measurer();
  // The shadow is painted before the card so the card covers its inner part.
  p.shadow(l.card, 16, ShadowStyle{{0, 12}, 30, 0, Rgba{0, 0, 0, 120}});
  p.fill_rounded_rect(l.card, 16, pal.control);
  p.rounded_rect(l.card, 16, 1, pal.border);

  const MessageIconColours icon = message_icon_colours(spec.icon, pal);
  p.fill_rounded_rect(l.icon, 12, icon.fill);
  paint_message_icon(p, spec.icon, {(l.icon.left + l.icon.right) / 2, (l.icon.top + l.icon.bottom) / 2}, icon.marks);

  const float title_h = line_height(kTitleSize, FontFace::InterSemibold, m);
  for (size_t i = 0; i < l.title_lines.size(); ++i)
    p.text({l.text_left, l.text_top + title_h * static_cast<float>(i)}, l.title_lines[i], kTitleSize,
           FontFace::InterSemibold, pal.text);
  const float message_h = line_height(kMessageSize, FontFace::Inter, m);
  for (size_t i = 0; i < l.message_lines.size(); ++i)
    p.text({l.text_left, l.message_top + message_h * static_cast<float>(i)}, l.message_lines[i], kMessageSize,
           FontFace::Inter, pal.text_dim);
  if (!l.detail_box.empty()) {
    p.fill_rounded_rect(l.detail_box, 8, pal.surface);
    p.rounded_rect(l.detail_box, 8, 1, pal.border);
    const float detail_h = line_height(kDetailSize, FontFace::Monospace, m);
    for (size_t i = 0; i < l.detail_lines.size(); ++i)
      p.text({l.detail_box.left + kDetailPadX, l.detail_box.top + kDetailPadY + detail_h * static_cast<float>(i)},
             l.detail_lines[i], kDetailSize, FontFace::Monospace, pal.text_dim);
  }

  // Bounded by both sizes, so a layout made from a different spec cannot index past either list.
  for (size_t i = 0; i < spec.buttons.size() && i < l.buttons.size(); ++i) {
    const UiRect& r = l.buttons[i];
    // An empty hovered never equals an index, so no button shows hover when the pointer is off all
    // of them.
    const DialogButtonLook look = dialog_button_look(spec.buttons[i].style, pal, hovered == i);
    if (look.fill) p.fill_rounded_rect(r, 8, *look.fill);
    if (look.stroke) p.rounded_rect(r, 8, 1, *look.stroke);
    const Pt size = m.measure(spec.buttons[i].label, kLabelSize, FontFace::InterSemibold);
    // The label is centred in its button using its measured size.
    p.text({(r.left + r.right - size.x) / 2, (r.top + r.bottom - size.y) / 2}, spec.buttons[i].label, kLabelSize,
           FontFace::InterSemibold, look.label);
  }
}

std::optional<size_t> message_box_answer(const MessageBoxSpec& spec, std::optional<size_t> clicked, bool enter,
                                         bool escape) {
  // A click wins over Enter, and Enter wins over Escape.
  if (clicked) return clicked;
  if (enter) return spec.default_index;
  if (escape) return spec.cancel_index;
  return std::nullopt;
}

}  // namespace korvane
