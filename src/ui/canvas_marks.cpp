#include "ui/canvas_marks.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/window_tempo.h"
#include "ui/contrast.h"
#include "ui/main_canvas.h"

namespace korvane {

namespace {

constexpr float kLabelSize = 12.5f;
constexpr double kLabelContrast = 7.0;
constexpr float kLoopLabelSize = 11.0f;
constexpr float kDownbeatLabelSize = 10.0f;
constexpr float kDotRadius = 4.5f;
constexpr float kDotDrop = 6.0f;  // the dot's centre below the lanes' top
constexpr float kBand = 4.0f;
constexpr float kLabelRadius = 9.0f;
// Beyond this distance past the lanes nothing of a mark (dot, line width,
// anti-aliased edge) can show inside them.
constexpr float kReachSlack = kDotRadius + 2.0f;

struct Marks {
  const AppState& app;
  Painter& painter;
  UiRect lanes;
  const ThemePalette& palette;
  // Built when a mark first needs it (a ramp, a tempo at sample 0): most
  // frames have none, and building it reads every marker.
  mutable std::optional<TempoMap> tempo_map;

  const TempoMap& map() const {
    if (!tempo_map) tempo_map = current_tempo_map(app);
    return *tempo_map;
  }

  float x_of(double pos) const { return sample_x(lanes, app.view_start, app.view_len, pos); }
  float top() const { return lanes.top; }
  float bottom() const { return lanes.bottom; }
  void rule(float x, float width, Rgba c) const { painter.line({x, top()}, {x, bottom()}, width, c); }
  void dashed_rule(float x, Rgba c) const { dashed_line(painter, {x, top()}, {x, bottom()}, 1.2f, c, 4.0f, 3.0f); }
};

void draw_loops(const Marks& m) {
  const auto& loops = m.app.doc->loops;
  if (!m.app.show_loop || loops.empty()) return;
  const Rgba danger = m.palette.danger;
  for (size_t i = 0; i < loops.size(); ++i) {
    const bool current = i == m.app.current_loop;
    const float width = current ? 1.5f : 1.0f;
    const Rgba line = current ? danger : scale_colour(danger, 0.6f);
    const float xs = m.x_of(static_cast<double>(loops[i].start));
    const float xe = m.x_of(static_cast<double>(loops[i].end));
    m.rule(xs, width, line);
    const std::string label = loop_label(i + 1, loops.size());
    const Pt size = m.painter.measurer().measure(label, kLoopLabelSize, FontFace::Inter);
    m.painter.text({xs + 4.0f, m.bottom() - 4.0f - size.y}, label, kLoopLabelSize, FontFace::Inter, danger);
    m.rule(xe, width, line);
    m.painter.fill_rect({xs, m.top() - kBand, xe, m.top()}, scale_colour(danger, current ? 0.7f : 0.4f));
  }
}

void draw_downbeat(const Marks& m) {
  const auto& downbeat = m.app.doc->downbeat;
  if (!downbeat) return;
  const float x = m.x_of(static_cast<double>(*downbeat));
  m.rule(x, 1.5f, m.palette.text_dim);
  m.painter.text({x + 4.0f, m.top() + 16.0f}, "Downbeat", kDownbeatLabelSize, FontFace::Inter, m.palette.text_dim);
}

// The tempo a plain marker's badge shows: its own, or at sample 0 the
// map's; none otherwise.
std::optional<float> badge_tempo(const Marks& m, const Marker& marker) {
  if (marker.bpm) return *marker.bpm;
  if (marker.pos == 0) return tempo_at(m.map(), 0.0);
  return std::nullopt;
}

// How far right of x the label and badges of a mark at x run: the label
// box, the tempo badge and the meter badge one after the other, as
// draw_marker places them, with text widths as `width` gives them.
template <class Width>
float text_reach(const Marks& m, const Marker& marker, float x, const Width& width) {
  float far = x + 9.0f;
  if (!marker.name.empty()) far += width(marker.name) + 14.0f;
  if (marker.is_region()) return far;
  if (auto bpm = badge_tempo(m, marker)) far += width(tempo_badge_text(*bpm) + " accel") + 4.0f + 19.0f;
  if (marker.beats_per_bar) far += width(meter_badge_text(*marker.beats_per_bar)) + 6.0f;
  return far;
}

// The sample positions beyond which a mark's line and dot lie wholly
// outside the lanes.
struct ReachLimits {
  double left = 0;   // a mark's line and dot before this end left of the lanes
  double right = 0;  // a mark after this starts right of them
};

ReachLimits reach_limits(const Marks& m) {
  const double per_point = m.app.view_len / static_cast<double>(m.lanes.width());
  return {m.app.view_start - kReachSlack * per_point, m.app.view_start + m.app.view_len + kReachSlack * per_point};
}

// Whether the mark of `marker` can show inside the lanes. Its line and dot
// lie within a dot's radius of its position (and of its end for a region);
// its label and badges run right from there: a cheap bound of their widths
// settles most marks, the few it cannot are measured.
bool mark_reaches_lanes(const Marks& m, const ReachLimits& limits, const TextMeasurer& measure,
                        const Marker& marker) {
  const auto pos = static_cast<double>(marker.pos);
  if (pos > limits.right) return false;
  if (pos >= limits.left) return true;
  if (marker.is_region() && static_cast<double>(*marker.end) >= limits.left) return true;
  const float x = m.x_of(pos);
  auto bound = [&](std::string_view s) { return measure.width_at_most(s, kLabelSize, FontFace::Inter); };
  if (text_reach(m, marker, x, bound) + kReachSlack < m.lanes.left) return false;
  auto exact = [&](std::string_view s) { return measure.measure(s, kLabelSize, FontFace::Inter).x; };
  return text_reach(m, marker, x, exact) + kReachSlack >= m.lanes.left;
}

// The label's colour on its pill: the accent, deepened toward the text
// colour until it reads. Text this small loses contrast to the smoothing of
// its edges, so the drawn colours ask for well over the 4.5:1 of body text.
Rgba label_on_pill(const ThemePalette& p) { return readable_on(p.accent, p.text, p.accent_soft, kLabelContrast); }

void draw_marker(const Marks& m, const Marker& marker, bool selected) {
  const float x = m.x_of(static_cast<double>(marker.pos));
  const Rgba c = selected ? m.palette.text : m.palette.accent;
  const bool region = marker.is_region();
  m.dashed_rule(x, c);
  m.painter.fill_circle({x, m.top() + kDotDrop}, kDotRadius, c);
  if (region) {
    const float xe = m.x_of(static_cast<double>(*marker.end));
    m.dashed_rule(xe, c);
    m.painter.fill_circle({xe, m.top() + kDotDrop}, kDotRadius, scale_colour(c, 0.7f));
    m.painter.fill_rect({x, m.top(), xe, m.bottom()}, scale_colour(c, 0.1f));
    m.painter.fill_rect({x, m.top(), xe, m.top() + kBand}, scale_colour(c, 0.85f));
  }
  float b = x + 9.0f;
  if (!marker.name.empty()) {
    const Pt size = m.painter.measurer().measure(marker.name, kLabelSize, FontFace::Inter);
    const float xt = x + 9.0f;
    const float yt = region ? m.top() + 8.0f : m.top() + kDotDrop - size.y / 2.0f;
    m.painter.fill_rounded_rect({xt - 5.0f, yt - 2.0f, xt + size.x + 13.0f, yt + size.y + 2.0f}, kLabelRadius,
                                selected ? m.palette.text : m.palette.accent_soft);
    m.painter.text({xt, yt}, marker.name, kLabelSize, FontFace::Inter, selected ? m.palette.bg : label_on_pill(m.palette));
    b = xt + size.x + 14.0f;
  }
  if (region) return;
  if (auto bpm = badge_tempo(m, marker)) {
    const RampKind ramp = marker.ramp ? marker_ramp(marker, m.map()) : RampKind::None;
    Pt badge = draw_tempo_badge(m.painter, b, m.top() + kDotDrop, *bpm, ramp, c, m.palette);
    b += badge.x + 2.0f;
  }
  if (marker.beats_per_bar) draw_meter_badge(m.painter, b + 3.0f, m.top() + kDotDrop, *marker.beats_per_bar, c, m.palette);
}

// More marks in view than one per this many points are drawn merged.
constexpr float kDensePoints = 8.0f;

// The marks in view merged per pixel column, no text measured: each run of
// columns holding marks is one stripe with one row of dots, each run of
// columns under regions one fill with its band and its end's stripe. What
// a frame draws is bounded by the columns whatever the number of marks.
void draw_dense_marks(const Marks& m, const MarksIndex& index) {
  const UiRect& lanes = m.lanes;
  const double view_start = m.app.view_start, view_len = m.app.view_len;
  const uint64_t columns = std::max<uint64_t>(
      static_cast<uint64_t>(std::ceil(lanes.width() * m.painter.pixels_per_point())), 1);
  const float column_w = lanes.width() / static_cast<float>(columns);
  const double per_column = view_len / static_cast<double>(columns);
  const Rgba c = m.palette.accent;
  const Rgba stripe = scale_colour(c, 0.6f);
  auto clamp_x = [&](double pos) { return std::clamp(m.x_of(pos), lanes.left, lanes.right); };
  auto stripe_at = [&](float x0, float x1) {
    m.painter.fill_rect({x0, m.top(), x1, m.bottom()}, stripe);
    m.painter.fill_rounded_rect({x0 - kDotRadius, m.top() + kDotDrop - kDotRadius, x1 + kDotRadius,
                                 m.top() + kDotDrop + kDotRadius},
                                kDotRadius, c);
  };
  // A run of columns holding marks.
  std::optional<std::pair<uint64_t, uint64_t>> run;
  auto flush_run = [&] {
    if (!run) return;
    const float x0 = lanes.left + static_cast<float>(run->first) * column_w;
    stripe_at(x0, lanes.left + static_cast<float>(run->second + 1) * column_w);
    run.reset();
  };
  // A stretch covered by regions, in samples.
  std::optional<std::pair<double, double>> cover;
  if (const uint64_t end = index.latest_end_before(view_start); end != 0 && static_cast<double>(end) >= view_start)
    cover = {view_start, static_cast<double>(end)};
  auto flush_cover = [&] {
    if (!cover) return;
    const float x0 = clamp_x(cover->first), x1 = clamp_x(cover->second);
    if (x0 < x1) {
      m.painter.fill_rect({x0, m.top(), x1, m.bottom()}, scale_colour(c, 0.1f));
      m.painter.fill_rect({x0, m.top(), x1, m.top() + kBand}, scale_colour(c, 0.85f));
    }
    if (cover->second <= view_start + view_len) stripe_at(x1, x1 + column_w);
    cover.reset();
  };
  const auto& markers = m.app.doc->markers;
  index.by_column(view_start, view_len, columns, [&](uint64_t column, const MarksIndex::ColumnMarks& at) {
    if (run && column > run->second + 1) flush_run();
    run = run ? std::pair(run->first, column) : std::pair(column, column);
    if (at.latest_end == 0) return;
    const auto pos = static_cast<double>(markers[at.first].pos), end = static_cast<double>(at.latest_end);
    // Regions a column or less apart light every column between them.
    if (cover && pos <= cover->second + per_column) {
      cover->second = std::max(cover->second, end);
    } else {
      flush_cover();
      cover = {pos, end};
    }
  });
  flush_run();
  flush_cover();
}

void draw_window_badges(const Marks& m, WindowBadges show) {
  float b = std::max(m.x_of(0.0), m.lanes.left) + 9.0f;
  const float y = m.top() + kDotDrop;
  if (show.tempo) {
    b += draw_tempo_badge(m.painter, b, y, m.app.bpm, RampKind::None, m.palette.text_dim, m.palette).x + 2.0f;
  }
  if (show.meter) draw_meter_badge(m.painter, b + 3.0f, y, m.app.beats_per_bar, m.palette.text_dim, m.palette);
}

}  // namespace

std::string loop_label(size_t number, size_t loop_count) {
  return loop_count == 1 ? std::string("Loop") : "Loop " + std::to_string(number);
}

RampKind marker_ramp(const Marker& marker, const TempoMap& map) {
  if (!marker.ramp) return RampKind::None;
  const auto pos = static_cast<double>(marker.pos);
  for (const TempoSegment& s : map.segments) {
    if (s.start == pos && s.ramps()) return s.bpm_start < s.bpm_end ? RampKind::Rising : RampKind::Falling;
  }
  return RampKind::None;
}

void draw_canvas_marks(const AppState& app, Painter& painter, UiRect lanes, const ThemePalette& palette) {
  const Marks m{app, painter, lanes, palette, std::nullopt};
  draw_loops(m);
  draw_downbeat(m);
  // The markers, which may be thousands, come from the index: more in view
  // than labels could be told apart are merged per pixel column; otherwise
  // only those in view, the regions running into it and those whose label
  // may reach it from the left are visited, in the document's order.
  const MarksIndex& index = app.marks_index.of(app.doc);
  const ReachLimits limits = reach_limits(m);
  if (app.show_regions && static_cast<float>(index.count_between(limits.left, limits.right)) * kDensePoints >
                              lanes.width()) {
    draw_dense_marks(m, index);
    // The selected mark stays itself, over the others.
    const auto& markers = app.doc->markers;
    const std::optional<uint64_t> i = app.selected_item;
    if (i && *i < markers.size() && mark_reaches_lanes(m, limits, painter.measurer(), markers[*i]))
      draw_marker(m, markers[*i], true);
  } else if (app.show_regions) {
    const auto& markers = app.doc->markers;
    const TextMeasurer& measure = painter.measurer();
    // A label and its badges run right of the mark by at most the fixed
    // gaps text_reach adds and their bytes at the widest glyph.
    const float byte_width = measure.widest_byte(kLabelSize, FontFace::Inter);
    auto text_may_reach = [&](uint64_t pos, uint32_t bytes) {
      const float text = bytes == 0 ? 0.0f : static_cast<float>(bytes) * byte_width;
      const float reach = 9.0f + 14.0f + 23.0f + 6.0f + 4.0f + text;
      return m.x_of(static_cast<double>(pos)) + reach + kReachSlack + 1.0f >= m.lanes.left;
    };
    std::vector<uint32_t> near;
    index.near_view(limits.left, limits.right, text_may_reach, near);
    for (uint32_t i : near) {
      if (mark_reaches_lanes(m, limits, measure, markers[i])) draw_marker(m, markers[i], app.selected_item == i);
    }
  }
  draw_window_badges(m, index.badges());
}

}  // namespace korvane
