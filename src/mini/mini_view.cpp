/*
 * Draws the compact window: four icon buttons along the top, two level meters and the time beside
 * them, and a strip below. Buttons only append commands to app.commands; hover texts, the cursor
 * and repaint requests go into the PointerFrame. The strip shows either the sample's overview or,
 * during a fresh recording, the meter history. Clicking or dragging it moves the play position,
 * and it carries a state label and a status message that expires. Playback state and position are
 * read through app.shared().
 */
#include "mini/mini_view.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/mini_overview.h"
#include "app/positions.h"

namespace korvane {

namespace {

// Side of each square button. Buttons sit at left + 8, 46 and 84, leaving 6 px between them.
constexpr float kButton = 32.0f;

// Shapes of fixed pixel size centred on `c`, each about 16 px across. Only Record uses
// `record_colour`.
void paint_icon(Painter& p, MiniIcon icon, Pt c, Rgba colour, Rgba record_colour) {
  const float w = 1.6f;
  switch (icon) {
    case MiniIcon::Record:
      p.circle(c, 8.0f, w, record_colour);
      p.fill_circle(c, 4.0f, record_colour);
      break;
    case MiniIcon::Stop: p.fill_rounded_rect({c.x - 5.5f, c.y - 5.5f, c.x + 5.5f, c.y + 5.5f}, 2.0f, colour); break;
    case MiniIcon::Play: p.fill_triangle({c.x - 4.5f, c.y - 7.0f}, {c.x - 4.5f, c.y + 7.0f}, {c.x + 7.0f, c.y}, colour); break;
    case MiniIcon::Pause:
      p.fill_rounded_rect({c.x - 6.0f, c.y - 6.5f, c.x - 2.0f, c.y + 6.5f}, 1.0f, colour);
      p.fill_rounded_rect({c.x + 2.0f, c.y - 6.5f, c.x + 6.0f, c.y + 6.5f}, 1.0f, colour);
      break;
    // A diagonal from bottom-left to top-right, with a corner bracket at each end.
    case MiniIcon::Expand:
      p.line({c.x - 6.0f, c.y + 6.0f}, {c.x + 6.0f, c.y - 6.0f}, w, colour);
      p.line({c.x + 0.5f, c.y - 6.0f}, {c.x + 6.0f, c.y - 6.0f}, w, colour);
      p.line({c.x + 6.0f, c.y - 6.0f}, {c.x + 6.0f, c.y - 0.5f}, w, colour);
      p.line({c.x - 6.0f, c.y + 0.5f}, {c.x - 6.0f, c.y + 6.0f}, w, colour);
      p.line({c.x - 6.0f, c.y + 6.0f}, {c.x - 0.5f, c.y + 6.0f}, w, colour);
      break;
  }
}

// Maps the linear level to decibels over -60..0 dB, spread across 56 px. For example, 0.1 gives
// -20 dB, so (−20 + 60) / 60 × 56 ≈ 37 px. Levels at or below 0.0001, and NaN, give 0. Levels
// below 0.001 also clamp to 0, and levels above 1 clamp to 56.
float meter_width(float level) {
  if (!(level > 0.0001f)) return 0.0f;
  return 56.0f * std::clamp((20.0f * std::log10(level) + 60.0f) / 60.0f, 0.0f, 1.0f);
}

// Two 5 px bars, the first channel above `cy` and the second below, with 3 px between them. A
// channel at 0.99 or more turns the danger colour.
void meters(Painter& p, const AppState& app, const ThemePalette& pal, UiRect area, float cy) {
  const float left = area.right - 106.0f;
  const float tops[2] = {cy - 6.5f, cy + 1.5f};
  for (size_t c = 0; c < 2; ++c) {
    const float level = app.meter_level[c];
    p.fill_rect({left, tops[c], left + 56.0f, tops[c] + 5.0f}, pal.surface);
    const float w = meter_width(level);
    if (w > 0.0f) p.fill_rect({left, tops[c], left + w, tops[c] + 5.0f}, level >= 0.99f ? pal.danger : pal.accent);
  }
}

struct Bars {
  std::array<float, kMiniColumns> values{};
  std::optional<float> danger_from;  // column centres at or after this fraction are danger
  bool all_danger = false;
};

// The strip starts 46 px below the area's top, clearing the 8 + 32 px button row. Areas too small
// to draw in are skipped entirely.
void strip(AppState& app, Painter& p, const ThemePalette& pal, UiRect area, PointerFrame& frame,
           const TextMeasurer& measurer) {
  const UiRect r{area.left + 8.0f, area.top + 46.0f, area.right - 8.0f, area.bottom - 8.0f};
  if (r.height() < 8.0f || r.width() < 40.0f) return;
  p.fill_rounded_rect(r, 3.0f, pal.surface);
  const float mid = (r.top + r.bottom) / 2.0f;
  p.line({r.left, mid}, {r.right, mid}, 1.0f, pal.tint);

  const SampleDoc& doc = *app.doc;
  // Frame count of the first channel; 0 when there are no channels.
  const uint64_t n = doc.channels.empty() ? 0 : doc.channels[0].size();
  const bool appending = app.recording && app.append_start.has_value();
  Bars bars;
  std::optional<float> append_fraction;
  // A fresh recording fills the bars from the meter history, dropping anything past kMiniColumns,
  // and paints them all in the danger colour. When appending, the overview is shown, and bars from
  // the append point on are danger. For example, append_start 30000 of n 60000 gives 0.5. An empty
  // document gives 1.0, so no bar is danger.
  if (app.recording && !appending) {
    size_t j = 0;
    for (float v : app.meter_history)
      if (j < kMiniColumns) bars.values[j++] = v;
    bars.all_danger = true;
  } else {
    bars.values = mini_overview_of(doc, app.mini_overview);
    if (appending) {
      append_fraction = n == 0 ? 1.0f : std::min(1.0f, static_cast<float>(*app.append_start) / static_cast<float>(n));
      bars.danger_from = append_fraction;
    }
  }
  const float w = r.width(), h = r.height();
  const float line_w = std::max(w / kMiniColumns * 0.7f, 1.0f);
  for (size_t j = 0; j < kMiniColumns; ++j) {
    const float v = bars.values[j];
    // Skips near-silent columns, and NaN too, since the test is negated.
    if (!(v > 0.0005f)) continue;
    const float centre = (static_cast<float>(j) + 0.5f) / kMiniColumns;
    const float x = r.left + centre * w;
    // The 0.6 power lifts quiet values: v = 0.25 draws about 0.44 of the half-height less 3 px.
    // Every drawn bar is at least 1 px.
    const float bar = std::max(std::pow(std::min(v, 1.0f), 0.6f) * (h / 2.0f - 3.0f), 1.0f);
    const bool danger = bars.all_danger || (bars.danger_from && centre >= *bars.danger_from);
    p.line({x, mid - bar}, {x, mid + bar}, line_w, danger ? pal.danger : pal.text_faint);
  }
  EngineShared& s = app.shared();
  // The append point is marked while appending; otherwise the play position is marked when not
  // recording and there is audio. A fresh recording gets no marker.
  if (append_fraction) {
    const float x = r.left + *append_fraction * w;
    p.line({x, r.top + 2.0f}, {x, r.bottom - 2.0f}, 1.0f, pal.accent);
  } else if (!app.recording && n > 0) {
    const float f = std::clamp(static_cast<float>(s.position.load() / static_cast<double>(n)), 0.0f, 1.0f);
    const float x = r.left + f * w;
    p.line({x, r.top + 2.0f}, {x, r.bottom - 2.0f}, 1.5f, pal.accent);
  }

  // Seeking works only while not recording and only with audio. A click uses where the button was
  // released, while a drag uses the current pointer. The target is capped at n − 1, so with n =
  // 1000 a click at the right edge lands on frame 999.
  if (!app.recording && n > 0) {
    AreaResponse resp = frame.area(PointerArea::MiniStrip, r);
    if (resp.hovered) frame.cursor = CursorShape::PointingHand;
    const bool acts = resp.clicked() || resp.drag_started() || resp.dragged();
    const std::optional<Pt> at = resp.clicked() ? frame.button(PointerButton::Primary).released_at : frame.pos;
    if (acts && at) {
      const double f = std::clamp(static_cast<double>((at->x - r.left) / w), 0.0, 1.0);
      move_play_position(app, std::min(static_cast<double>(n) * f, static_cast<double>(n - 1)));
      frame.repaint = true;
    }
  }

  const Pt label{r.left + 6.0f, r.top + 4.0f};
  const char* what = nullptr;
  Rgba label_colour = pal.text_dim;
  if (app.recording) {
    what = !app.triggered ? "waiting for input" : appending ? "recording (appending)" : "recording";
    label_colour = pal.danger;
  } else if (n == 0) {
    what = "Press R to record";
  }
  if (what) p.text(label, what, 11.0f, FontFace::Inter, label_colour);
  // The status message shows for four seconds after status_time, placed right of the label. It is
  // left out when mini_status_place finds no room.
  if (!app.status_text.empty() && app.clock->now() - app.status_time < std::chrono::seconds(4)) {
    const float label_right = what ? label.x + measurer.measure(what, 11.0f, FontFace::Inter).x + 12.0f : r.left;
    if (const auto place = mini_status_place(r, label_right, measurer.measure(app.status_text, 11.0f, FontFace::Inter))) {
      // On a backing of its own: the overview's bars would cross the letters.
      p.fill_rounded_rect(*place, 3.0f, pal.surface);
      p.text({place->left + 3.0f, place->top + 1.0f}, app.status_text, 11.0f, FontFace::Inter, pal.text_dim);
    }
  }
}

}  // namespace

// The backing is text.x + 6 wide and text.y + 2 tall, ending 3 px in from the strip's right edge
// and top. The text is drawn at +3, +1 inside it.
std::optional<UiRect> mini_status_place(UiRect strip, float label_right, Pt text) {
  const UiRect place{strip.right - 6.0f - text.x - 3.0f, strip.top + 3.0f, strip.right - 3.0f,
                     strip.top + 3.0f + text.y + 2.0f};
  if (place.left < std::max(label_right, strip.left + 3.0f) || place.bottom > strip.bottom - 3.0f) return std::nullopt;
  return place;
}

// Rounds to whole milliseconds, treating negative positions as 0 and a zero rate as 1. Counts of
// 1.8e19 ms or more saturate before the cast. For example, 90500 samples at 44100 Hz is 2052 ms,
// giving "00:00:02.052" and then "00:02.052". Only the hour field is stripped, and hours past 99
// print more digits.
std::string mini_time_text(double samples, uint32_t rate) {
  const double ms = std::round(std::max(samples, 0.0) / std::max<double>(rate, 1.0) * 1000.0);
  const uint64_t t = ms >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(ms);
  std::string s = fmt::format("{:02}:{:02}:{:02}.{:03}", t / 3'600'000, t / 60'000 % 60, t / 1000 % 60, t % 1000);
  if (s.rfind("00:", 0) == 0) s.erase(0, 3);
  return s;
}

// Highlighting replaces the hover look, and only a highlighted button draws its record icon in the
// danger colour.
bool mini_icon_button(Painter& p, PointerFrame& frame, const ThemePalette& pal, UiRect r, PointerArea id,
                      MiniIcon icon, bool highlight, const std::string& tooltip) {
  AreaResponse resp = frame.area(id, r);
  if (resp.hovered) frame.tooltip = tooltip;
  if (highlight) {
    p.fill_rounded_rect(r, 4.0f, pal.accent_soft);
    p.rounded_rect(r, 4.0f, 1.5f, pal.accent);
  } else {
    p.fill_rounded_rect(r, 4.0f, resp.hovered ? pal.surface : pal.bg);
    p.rounded_rect(r, 4.0f, 1.2f, resp.hovered ? pal.text_dim : pal.border);
  }
  const Pt c{(r.left + r.right) / 2.0f, (r.top + r.bottom) / 2.0f};
  paint_icon(p, icon, c, pal.text, highlight ? pal.danger : pal.text);
  return resp.clicked();
}

void draw_mini_view(AppState& app, Painter& p, UiRect area, PointerFrame& frame, const TextMeasurer& measurer) {
  const ThemePalette pal = theme_palette(app.dark);
  p.fill_rect(area, pal.bg);
  EngineShared& s = app.shared();
  // Read once, so the Play/Pause icon, its highlight and the time shown all agree within a frame.
  const bool playing = s.playing;
  const float top = area.top + 8.0f;
  auto button = [&](float left) { return UiRect{left, top, left + kButton, top + kButton}; };
  if (mini_icon_button(p, frame, pal, button(area.left + 8.0f), PointerArea::MiniRecord, MiniIcon::Record,
                       app.recording, "Record (R). Shift-click, or Shift+R, appends to the previous recording."))
    app.commands.push_back(frame.mods.shift ? CommandKind::RecordAppend : CommandKind::Record);
  if (mini_icon_button(p, frame, pal, button(area.left + 46.0f), PointerArea::MiniStop, MiniIcon::Stop, false,
                       app.recording ? "Stop recording" : "Stop and return to the start"))
    app.commands.push_back(app.recording ? CommandKind::Record : CommandKind::Stop);
  if (mini_icon_button(p, frame, pal, button(area.left + 84.0f), PointerArea::MiniPlay,
                       playing ? MiniIcon::Pause : MiniIcon::Play, playing, "Play / stop (Space)"))
    app.commands.push_back(CommandKind::Play);
  // 40 px from the right edge: one 32 px button plus the 8 px margin.
  if (mini_icon_button(p, frame, pal, button(area.right - 40.0f), PointerArea::MiniExpand, MiniIcon::Expand, false,
                       "Back to the full window (Esc, or Shift+Ctrl+M)"))
    app.commands.push_back(CommandKind::ToggleCompactView);

  const float cy = area.top + 24.0f;
  meters(p, app, pal, area, cy);
  const SampleDoc& doc = *app.doc;
  // Shows the play position while playing, and the sample's length otherwise.
  const double value = playing ? s.position.load() : static_cast<double>(doc.channels.empty() ? 0 : doc.channels[0].size());
  const std::string time = mini_time_text(value, doc.rate);
  const float th = measurer.measure(time, 19.0f, FontFace::Inter).y;
  // Vertically centred on `cy` using the measured height; drawn in red while recording.
  p.text({area.left + 128.0f, cy - th / 2.0f}, time, 19.0f, FontFace::Inter, app.recording ? pal.danger : pal.text);

  strip(app, p, pal, area, frame, measurer);
}

}  // namespace korvane
