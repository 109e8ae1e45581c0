#include "ui/scroller.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/positions.h"
#include "ui/main_canvas.h"
#include "ui/waveform_lanes.h"

namespace korvane {

namespace {

// Points from a thumb edge within which a press takes that edge.
constexpr float kThumbEdgePoints = 8.0f;
// The shortest view the start edge can leave, in samples.
constexpr double kMinView = 16.0;

bool has_audio(const AppState& app) { return !app.doc->channels.empty() && !app.doc->channels[0].empty(); }

// The sample length the scroller measures with: at least 1.
double scroller_length(const AppState& app) { return std::max<double>(static_cast<double>(app.doc->length()), 1.0); }

}  // namespace

ThumbSpan scroller_thumb(const AppState& app, float left, float width) {
  const double l = scroller_length(app);
  const float x0 = left + static_cast<float>(app.view_start / l * width);
  const float x1 = std::max(left + static_cast<float>((app.view_start + app.view_len) / l * width), x0 + 10.0f);
  return {x0, x1};
}

void draw_scroller(AppState& app, Painter& painter, UiRect strip, const ThemePalette& pal, PointerFrame& frame) {
  painter.fill_rect(strip, pal.surface);
  const float width = strip.width();
  const double l = scroller_length(app);
  // The thumb shows the view as it was before this frame's changes.
  const ThumbSpan thumb = scroller_thumb(app, strip.left, width);
  const AreaResponse r = frame.area(PointerArea::Scroller, strip);
  const ButtonFrame& primary = r.button(PointerButton::Primary);

  if (r.drag_started()) {
    const float p = primary.origin ? primary.origin->x : (thumb.x0 + thumb.x1) / 2.0f;
    // The start edge wins when both are close.
    app.scroller_grab = std::fabs(p - thumb.x0) < kThumbEdgePoints   ? 1
                        : std::fabs(p - thumb.x1) < kThumbEdgePoints ? 2
                                                                      : 0;
  }
  bool moved = false;
  if (r.owned && primary.dragging) {
    const double d = l * primary.drag_delta.x / width;
    if (app.scroller_grab == 1) {
      // The end stays; a view ending before sample 16 leaves the start at 0.
      const double end = app.view_start + app.view_len;
      app.view_start = std::clamp(app.view_start + d, 0.0, std::max(end - kMinView, 0.0));
      app.view_len = end - app.view_start;
    } else if (app.scroller_grab == 2) {
      app.view_len += d;
    } else {
      app.view_start += d;
    }
    moved = true;
  } else if (r.clicked() && primary.released_at) {
    app.view_start = l * (primary.released_at->x - strip.left) / width - app.view_len / 2.0;
    moved = true;
  }
  if (moved) clamp_view(app);

  if (r.hovered && frame.pos &&
      (std::fabs(frame.pos->x - thumb.x0) < kThumbEdgePoints || std::fabs(frame.pos->x - thumb.x1) < kThumbEdgePoints))
    frame.cursor = CursorShape::ResizeHorizontal;
  painter.rounded_rect({thumb.x0, strip.top + 2.0f, thumb.x1, strip.bottom - 2.0f}, 8.0f, 1.6f, pal.border);
}

void draw_waveform_strip(AppState& app, Painter& painter, UiRect strip, const ThemePalette& pal, PointerFrame& frame) {
  painter.fill_rect(strip, pal.surface);
  if (!has_audio(app)) return;
  ClipScope clip(painter, strip);
  auto x_of = [&](double s) { return sample_x(strip, app.view_start, app.view_len, s); };
  if (app.selection && app.selection->start < app.selection->end) {
    if (auto band = visible_range(strip, app.view_start, app.view_len, app.selection->start, app.selection->end))
      painter.fill_rect(*band, scale_colour(pal.accent_soft, 0.5f));
  }
  draw_waveform_lanes(app, painter, strip, 52.0f, 1, pal, std::nullopt);
  if (app.show_regions) {
    // Only marks inside the strip, and one dashed line per pixel column at
    // most: thousands of regions cost no more lines than the strip is wide.
    const Rgba dash = scale_colour(pal.accent, 0.8f);
    const float ppp = painter.pixels_per_point();
    const auto columns = static_cast<size_t>(std::max(0.0f, std::ceil(strip.width() * ppp))) + 3;
    std::vector<bool> taken(columns, false);
    // The index gives the marks with an end near the strip (a few points of
    // room for rounding), in the document's order.
    const double per_point = app.view_len / static_cast<double>(strip.width());
    const double view_end = app.view_start + app.view_len;
    auto dash_at = [&](uint64_t at) {
      const float x = x_of(static_cast<double>(at));
      if (!(x >= strip.left - 1.0f && x <= strip.right + 1.0f)) return;
      const auto column = static_cast<size_t>(std::floor((x - strip.left + 1.0f) * ppp));
      if (column >= columns || taken[column]) return;
      taken[column] = true;
      dashed_line(painter, {x, strip.top}, {x, strip.bottom}, 1.0f, dash, 4.0f, 3.0f);
    };
    const MarksIndex& index = app.marks_index.of(app.doc);
    const double left = app.view_start - 4.0 * per_point, right = view_end + 4.0 * per_point;
    if (static_cast<double>(index.count_between(left, right)) > static_cast<double>(columns)) {
      // More marks than columns: each column's first start and the latest
      // end of its regions, found column by column without visiting each.
      index.by_column(left, right - left, columns, [&](uint64_t, const MarksIndex::ColumnMarks& at) {
        dash_at(app.doc->markers[at.first].pos);
        if (at.latest_end != 0) dash_at(at.latest_end);
      });
      if (const uint64_t end = index.latest_end_before(left); static_cast<double>(end) >= left) dash_at(end);
    } else {
      std::vector<uint32_t> near;
      index.near_view(left, right, [](uint64_t, uint32_t) { return false; }, near);
      for (uint32_t i : near) {
        const Marker& m = app.doc->markers[i];
        dash_at(m.pos);
        if (m.end) dash_at(*m.end);
      }
    }
  }
  const float play_x = x_of(app.shared().position.load(std::memory_order_relaxed));
  painter.line({play_x, strip.top}, {play_x, strip.bottom}, 1.5f, pal.text);

  const AreaResponse r = frame.area(PointerArea::Strip, strip);
  const ButtonFrame& primary = r.button(PointerButton::Primary);
  std::optional<Pt> at;
  if (r.clicked())
    at = primary.released_at;
  else if (r.dragged())
    at = frame.pos;
  if (!at) return;
  // Playback, when it runs, goes on from there.
  const double s = app.view_start + app.view_len * static_cast<double>(at->x - strip.left) / strip.width();
  move_play_position(app, std::clamp(s, 0.0, static_cast<double>(app.doc->length())));
}

}  // namespace korvane
