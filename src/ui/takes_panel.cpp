/*
 * Lays out and paints the takes panel's rows. Each row shows a title, a duration, a play-along
 * switch for kept takes, and an overview of the take's peaks. The overview is scaled to the
 * longest take, so shorter takes fill only part of their box. The geometry helpers (row, switch
 * and overview box rects) are separate functions so that painting and hit tests share the same
 * layout. take_row_tooltip picks the hover text for a row.
 */
#include "ui/takes_panel.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

constexpr float kTitleCentre = 14.0f;  // below the row's top
constexpr float kTextInset = 11.0f;

// Grey at a low alpha, premultiplied.
Rgba faint_grey(uint8_t alpha) {
  const uint8_t v = colour_byte(128.0f * static_cast<float>(alpha) / 255.0f);
  return {v, v, v, alpha};
}

double seconds_of(const SampleDoc& doc) {
  // A rate of 0 is treated as 1, so the division never fails.
  return static_cast<double>(doc.length()) / static_cast<double>(std::max<uint32_t>(doc.rate, 1));
}

// An upper half circle with a short bar at each end, as headphones.
void paint_headphones(Painter& p, Pt c, Rgba colour) {
  constexpr float kRadius = 6.2f;
  constexpr int kSteps = 16;
  Pt arc[kSteps + 1];
  for (int i = 0; i <= kSteps; ++i) {
    const double a = M_PI * static_cast<double>(i) / kSteps;
    // Angles run from 0 to π and the sine is subtracted, so the arc bulges upward on a y-down
    // canvas.
    arc[i] = {c.x + kRadius * static_cast<float>(std::cos(a)), c.y + 1.0f - kRadius * static_cast<float>(std::sin(a))};
  }
  p.polyline(arc, 1.5f, colour);
  for (float side : {-1.0f, 1.0f}) {
    const float x = c.x + side * kRadius;
    p.fill_rounded_rect({x - 1.6f, c.y + 0.5f, x + 1.6f, c.y + 5.5f}, 1.0f, colour);
  }
}

void centred_text(Painter& p, float x, float y_centre, std::string_view s, float size, FontFace face, Rgba c,
                  bool right_aligned) {
  const Pt m = p.measurer().measure(s, size, face);
  // When right_aligned, x is the text's right edge.
  p.text({right_aligned ? x - m.x : x, y_centre - m.y / 2.0f}, s, size, face, c);
}

}  // namespace

UiRect take_row_rect(float left, float right, float top, size_t i) {
  const float y = top + static_cast<float>(i) * (kTakeRowHeight + kTakeRowGap);
  return {left, y, right, y + kTakeRowHeight};
}

float take_rows_height(size_t count) {
  // The gap appears only between rows: two rows take 2·(height + gap) − gap.
  return count == 0 ? 0.0f : static_cast<float>(count) * (kTakeRowHeight + kTakeRowGap) - kTakeRowGap;
}

UiRect take_switch_rect(UiRect row) {
  const float cx = row.left + 84.0f, cy = row.top + kTitleCentre;
  return {cx - 13.0f, cy - 11.0f, cx + 13.0f, cy + 11.0f};
}

UiRect take_overview_box(UiRect row) { return {row.left + 8.0f, row.top + 28.0f, row.right - 8.0f, row.bottom - 8.0f}; }

// The column count is proportional to the take's share of the longest take: a 3 s row beside a 6 s
// longest in a 200-point box gets 100 columns. It is clamped to at least 1, and a longest of zero
// or NaN gives the full width.
int take_overview_columns(double row_seconds, double longest_seconds, float box_width) {
  const int b = static_cast<int>(std::floor(std::max(box_width, 0.0f)));
  if (!(longest_seconds > 0.0)) return b;
  const double w = std::round(row_seconds * b / longest_seconds);
  return static_cast<int>(std::clamp(w, 1.0, static_cast<double>(std::max(b, 1))));
}

OverviewPair take_overview_column(const TakeOverview& o, int c, int w) {
  OverviewPair out;
  if (w <= 0 || o.empty()) return out;
  const size_t n = o.size();
  // Column c covers entries [n·c/w, n·(c+1)/w), with at least one entry; with n 10 and w 4, column
  // 0 covers 0–1 and column 1 covers 2–4.
  const size_t start = n * static_cast<size_t>(c) / static_cast<size_t>(w);
  const size_t end = std::min(n, std::max(n * static_cast<size_t>(c + 1) / static_cast<size_t>(w), start + 1));
  for (size_t i = start; i < end; ++i) {
    if (o[i].max > out.max) out.max = o[i].max;  // false for NaN
    if (o[i].min < out.min) out.min = o[i].min;
  }
  // Peaks outside ±1 are clipped so bars stay within the box.
  out.max = std::clamp(out.max, -1.0f, 1.0f);
  out.min = std::clamp(out.min, -1.0f, 1.0f);
  return out;
}

bool plays_along(const AppState& app, uint32_t number) {
  return std::find(app.play_along.begin(), app.play_along.end(), number) != app.play_along.end();
}

void paint_take_row(Painter& p, UiRect row, const TakeRow& take, const TakesPanelView& view, TakeRowState state) {
  const ThemePalette& pal = view.pal;
  const AppState& app = *view.app;
  constexpr float kRadius = 10.0f;
  // A kept take gets the control fill, with a thick accent outline when selected or a faint one on
  // hover; the take on the timeline gets the soft accent look.
  if (take.kept) {
    p.fill_rounded_rect(row, kRadius, pal.control);
    if (app.take_row_selected && app.take_row_number == take.number)
      p.rounded_rect(row, kRadius, 2.0f, pal.accent);
    else if (state.hovered)
      p.rounded_rect(row, kRadius, 1.0f, faded(pal.text_dim, 0.5f));
  } else {
    p.fill_rounded_rect(row, kRadius, pal.accent_soft);
    p.rounded_rect(row, kRadius, 1.0f, faded(pal.accent, 0.7f));
  }

  // take.index is read only for kept rows; a null doc shows 0.00 s.
  const DocPtr& doc = take.kept ? app.takes[take.index].doc : app.doc;
  const double seconds = doc ? seconds_of(*doc) : 0.0;
  const float title_y = row.top + kTitleCentre;
  centred_text(p, row.left + kTextInset, title_y, fmt::format("Take {}", take.number), 13.0f,
               FontFace::InterSemibold, pal.text, false);
  centred_text(p, row.right - kTextInset, title_y, fmt::format("{:.2f} s", seconds), 11.0f, FontFace::Inter,
               pal.text_dim, true);

  // Only kept takes have the play-along switch.
  if (take.kept) {
    const UiRect sw = take_switch_rect(row);
    const bool on = plays_along(app, take.number);
    if (on)
      p.fill_rounded_rect(sw, 6.0f, faded(pal.accent, 0.25f));
    else if (state.switch_hovered)
      p.fill_rounded_rect(sw, 6.0f, faint_grey(14));
    paint_headphones(p, {(sw.left + sw.right) / 2.0f, (sw.top + sw.bottom) / 2.0f}, on ? pal.accent : pal.text_dim);
  }

  const UiRect box = take_overview_box(row);
  // The backdrop is a darker black in the dark theme so it stays visible there.
  p.fill_rect(box, {0, 0, 0, static_cast<uint8_t>(app.dark ? 0x3c : 0x10)});
  const float mid = (box.top + box.bottom) / 2.0f;
  p.line({box.left, mid}, {box.right, mid}, 1.0f, pal.border);
  const int b = static_cast<int>(std::floor(std::max(box.width(), 0.0f)));
  const int w = take_overview_columns(seconds, view.longest_seconds, box.width());
  const TakeOverview* overview = take.kept ? &app.takes[take.index].overview : view.timeline_overview;
  // A 2-point margin keeps full-scale bars off the box edges.
  const float half = box.height() / 2.0f - 2.0f;
  const Rgba bar = take.kept ? pal.text_faint : pal.accent;
  if (overview && !overview->empty()) {
    for (int c = 0; c < w; ++c) {
      const OverviewPair v = take_overview_column(*overview, c, w);
      const float x = box.left + static_cast<float>(c);
      // y grows downward, so the max peak gives the top edge and the min peak the bottom.
      p.fill_rect({x, mid - v.max * half, x + 1.0f, mid - v.min * half}, bar);
    }
  }
  // The columns past a shorter take's length are shaded, which shows how much shorter it is than
  // the longest.
  if (w < b) p.fill_rect({box.left + static_cast<float>(w), box.top, box.right, box.bottom}, faint_grey(8));
}

std::string_view take_row_tooltip(const TakeRow& row, bool over_switch, bool playing_along) {
  // The timeline row has a text of its own; for kept rows, the switch text depends on whether the
  // take already plays along.
  if (!row.kept) return "This take is on the timeline now";
  if (over_switch)
    return playing_along ? "Hearing this take along with the timeline. Click to turn it off."
                         : "Hear this take along with the one on the timeline: on playback, and while you record, "
                           "lined up on the timeline.";
  return "Double-click to load this take onto the timeline. Right-click for more.";
}

}  // namespace korvane
