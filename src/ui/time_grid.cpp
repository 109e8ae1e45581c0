/*
 * Draws the beat grid over the lanes and the time ruler above them for the current view. Each
 * tempo segment is clipped to the view, its lines come from beat_grid_lines at a step chosen from
 * the zoom, and lines from the next segment's start on are dropped so each line belongs to one
 * segment. A Frame bundles the shared state with k, the points per sample that every step function
 * takes. In the Bars format the ruler falls back to seconds when no bar or beat label lands in
 * view.
 */
#include "ui/time_grid.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "app/window_tempo.h"
#include "doc/numeric.h"
#include "ui/main_canvas.h"

namespace korvane {

namespace {

constexpr float kLabelSize = 12.5f;
constexpr float kBeatLabelSize = 11.0f;
constexpr float kMinorTick = 7.0f;

// Audio is judged by the first channel alone.
bool has_audio(const SampleDoc& doc) { return !doc.channels.empty() && !doc.channels[0].empty(); }

// The part of segment i that the view shows, and its grid lines of one
// step. A line on the next segment's start belongs to that segment.
struct SegmentSpan {
  double lo = 0;
  double hi = 0;
  // Only lo above hi is empty; lo equal to hi is a single position and is kept.
  bool empty() const { return lo > hi; }
};

SegmentSpan visible_span(const TempoMap& map, size_t i, double view_start, double view_end) {
  // The last segment runs to infinity, so its span ends at the view's end.
  double next = i + 1 < map.segments.size() ? map.segments[i + 1].start : std::numeric_limits<double>::infinity();
  return {std::max(map.segments[i].start, view_start), std::min(next, view_end)};
}

std::vector<GridLine> segment_lines(const TempoMap& map, size_t i, SegmentSpan span, double step) {
  std::vector<GridLine> lines = beat_grid_lines(map, span.lo, span.hi, step);
  const TempoSegment& s = map.segments[i];
  double next = i + 1 < map.segments.size() ? map.segments[i + 1].start : std::numeric_limits<double>::infinity();
  // The kept range is half-open, [start, next), so a line on the next segment's start is left for
  // that segment.
  std::erase_if(lines, [&](const GridLine& g) { return !(g.pos >= s.start && g.pos < next); });
  return lines;
}

struct Frame {
  const AppState& app;
  Painter& painter;
  UiRect ruler;
  UiRect lanes;
  const ThemePalette& palette;
  // Lane width over view length; 1000 points over 48000 samples gives about 0.0208.
  double k;  // points per sample

  float x_of(double pos) const { return sample_x(lanes, app.view_start, app.view_len, pos); }
  // One point of slack lets lines just outside either lane edge still draw.
  bool near_lanes(float x) const { return x >= lanes.left - 1.0f && x <= lanes.right + 1.0f; }
  // Ticks run from from_y down to the ruler's bottom: full height for labelled ticks, kMinorTick
  // for minor ones.
  void tick(float x, float from_y) const { painter.line({x, from_y}, {x, ruler.bottom}, 1.0f, palette.border); }
  void label(float x, const std::string& text) const {
    painter.text({x + 4.0f, ruler.top + 3.0f}, text, kLabelSize, FontFace::Inter, palette.text_dim);
  }
};

void beat_grid(const Frame& f, const TempoMap& map, const GridPens& pens) {
  const double view_end = f.app.view_start + f.app.view_len;
  for (size_t i = 0; i < map.segments.size(); ++i) {
    SegmentSpan span = visible_span(map, i, f.app.view_start, view_end);
    if (span.empty()) continue;
    const TempoSegment& s = map.segments[i];
    // The step is chosen per segment because each segment has its own samples_per_beat.
    for (const GridLine& g : segment_lines(map, i, span, grid_line_step(s.samples_per_beat, f.k))) {
      float x = f.x_of(g.pos);
      if (!f.near_lanes(x)) continue;
      // The kind counts from the segment's own start beat, so bar lines follow that segment's
      // meter.
      const GridPen& pen = pens.of(grid_line_kind(g.beat, s.start_beat, s.beats_per_bar));
      f.painter.line({x, f.lanes.top}, {x, f.lanes.bottom}, pen.width, pen.colour);
    }
  }
}

// Draws bar numbers and beat labels; false when none fell in view.
bool bars_ruler(const Frame& f, const TempoMap& map) {
  bool labelled = false;
  const double view_end = f.app.view_start + f.app.view_len;
  const Rgba beat_label_colour = scale_colour(f.palette.text_dim, 0.8f);
  for (size_t i = 0; i < map.segments.size(); ++i) {
    SegmentSpan span = visible_span(map, i, f.app.view_start, view_end);
    if (span.empty()) continue;
    const TempoSegment& s = map.segments[i];
    // A bar of 0 beats counts as 1, so the divisions below never divide by zero.
    const double bar = std::max<uint32_t>(s.beats_per_bar, 1);
    const double start_bar = std::trunc(s.start_bar);
    for (const GridLine& g : segment_lines(map, i, span, bar_label_step(s.samples_per_beat, s.beats_per_bar, f.k))) {
      float x = f.x_of(g.pos);
      if (!f.near_lanes(x)) continue;
      f.tick(x, f.ruler.top);
      // Bar numbers count from 1 after the segment's start_bar: with start_beat 8, 4 beats per bar
      // and start_bar 2, beat 16 gives (16 - 8) / 4 + 2 + 1 = bar 5.
      double number = std::round((g.beat - s.start_beat) / bar) + start_bar + 1.0;
      f.label(x, fmt::format("{}", trunc_to_i64(number)));
      labelled = true;
    }
    const double beat_points = s.samples_per_beat * f.k;
    // Beat ticks need at least 10 points per beat; the negated test also skips when beat_points is
    // NaN.
    if (!(beat_points >= 10.0)) continue;
    for (const GridLine& g : segment_lines(map, i, span, 1.0)) {
      float x = f.x_of(g.pos);
      // Unlike the bar pass, this test is strict to the lanes, without the one point of slack.
      if (!(x >= f.lanes.left && x <= f.lanes.right)) continue;
      double n = std::round(g.beat - s.start_beat);
      // Floor-based, so beats before the segment start still give 0 to bar - 1: n = -1 with a bar
      // of 4 gives 3.
      double within = n - std::floor(n / bar) * bar;  // non-negative remainder
      // Beats on a bar line are skipped, since the bar pass already ticked and labelled them.
      if (within == 0.0) continue;
      f.tick(x, f.ruler.bottom - kMinorTick);
      // Beat labels such as 5.3, bar 5 beat 3, appear only at 46 points per beat or more.
      if (beat_points >= 46.0) {
        double bar_number = std::floor(n / bar) + start_bar + 1.0;
        f.painter.text({x + 3.0f, f.ruler.top + 4.0f},
                       fmt::format("{}.{}", trunc_to_i64(bar_number), trunc_to_i64(within) + 1),
                       kBeatLabelSize, FontFace::Inter, beat_label_colour);
        labelled = true;
      }
    }
  }
  return labelled;
}

void linear_ruler(const Frame& f, bool seconds) {
  const uint32_t rate = f.app.doc->rate;
  // Both steps are in samples; seconds_label_step returns its seconds already multiplied by the
  // rate.
  const double g = seconds ? seconds_label_step(rate, f.k) : sample_label_step(f.k);
  // An infinite step, as k = 0 gives, draws no labels.
  if (!std::isfinite(g)) return;
  const float step_points = static_cast<float>(g * f.k);
  const double first = std::floor(f.app.view_start / g);
  const double last = std::ceil((f.app.view_start + f.app.view_len) / g);
  // Counted, not stepped: far from zero n + 1 may equal n. The step keeps
  // labels 90 points apart, so the count is bounded by the canvas width.
  const double count = last - first;
  // Also returns when count is NaN.
  if (!(count >= 0.0)) return;
  for (double i = 0; i <= count; i += 1.0) {
    const double p = (first + i) * g;
    const float x = f.x_of(p);
    if (!f.near_lanes(x)) continue;
    f.tick(x, f.ruler.top);
    // The sample label is rounded because (first + i) * g may not be a whole number.
    f.label(x, seconds ? seconds_label(p, rate) : fmt::format("{}", trunc_to_u64(std::round(p))));
    // Four minor ticks at fifths of the step, drawn only strictly inside the lanes.
    for (int j = 1; j <= 4; ++j) {
      float xm = x + step_points * static_cast<float>(j) / 5.0f;
      if (xm > f.lanes.left && xm < f.lanes.right) f.tick(xm, f.ruler.bottom - kMinorTick);
    }
  }
}

}  // namespace

GridPens grid_pens(int style, bool invert_grid, bool dark, const ThemePalette& p) {
  // The spectrogram and highlight styles use fixed pens and ignore the palette.
  if (style == kGridOverSpectrogram) {
    return {{1.5f, {67, 67, 67, 67}}, {1.0f, {37, 37, 37, 37}}, {1.0f, {18, 18, 18, 18}}};
  }
  if (style == kGridInHighlight) {
    if (dark) return {{1.4f, {80, 80, 80, 80}}, {1.0f, {50, 50, 50, 50}}, {1.0f, {28, 28, 28, 28}}};
    return {{1.4f, {0, 0, 0, 75}}, {1.0f, {0, 0, 0, 46}}, {1.0f, {0, 0, 0, 26}}};
  }
  // invert_grid gives black lines whatever the theme.
  if (invert_grid) return {{1.4f, {0, 0, 0, 90}}, {1.0f, {0, 0, 0, 55}}, {1.0f, {0, 0, 0, 26}}};
  // The default pens use the border colour, scaled to 0.65 for beats and 0.32 for sub-beats.
  return {{1.4f, p.border}, {1.0f, scale_colour(p.border, 0.65f)}, {1.0f, scale_colour(p.border, 0.32f)}};
}

GridLineKind grid_line_kind(double beat, double start_beat, uint32_t beats_per_bar) {
  // A beat more than 1e-9 from a whole number is a sub-beat; the negated test sends NaN here too.
  if (!(std::fabs(beat - std::round(beat)) < 1e-9)) return GridLineKind::SubBeat;
  double n = std::round(beat - start_beat);
  double bar = std::max<uint32_t>(beats_per_bar, 1);
  // With start_beat 2 and 3 beats per bar, beat 5 gives n = 3 and a bar line, beat 6 gives n = 4
  // and a beat line.
  return std::fmod(n, bar) == 0.0 ? GridLineKind::Bar : GridLineKind::Beat;
}

// The steps below grow without a cap: a view of any length (an empty
// sample zoomed far out while recording) keeps its lines apart, and a view
// with no width per sample gets an infinite step, that is no lines.
double grid_line_step(double samples_per_beat, double k) {
  double w = 0.25;
  while (!(samples_per_beat * k * w >= 14.0) && std::isfinite(w)) w *= 2.0;
  return w;
}

double bar_label_step(double samples_per_beat, uint32_t beats_per_bar, double k) {
  const double bar = std::max<uint32_t>(beats_per_bar, 1);
  // The result is in beats, one bar or a doubled number of bars.
  if (samples_per_beat * bar * k >= 70.0) return bar;
  double m = 2.0;
  while (!(samples_per_beat * bar * m * k >= 70.0) && std::isfinite(m)) m *= 2.0;
  return bar * m;
}

double sample_label_step(double k) {
  // Alternating factors give 1, 2, 5, 10, 20, 50, 100 and on.
  static constexpr std::array<double, 3> kFactors{2.0, 2.5, 2.0};
  double g = 1.0;
  for (size_t i = 0; !(g * k >= 90.0) && std::isfinite(g); ++i) g *= kFactors[i % kFactors.size()];
  return g;
}

double seconds_label_step(uint32_t rate, double k) {
  // Below a millisecond for the closest views, so that a few samples across
  // still carry labels.
  static constexpr std::array<double, 29> kSteps{
      0.000001, 0.000002, 0.000005, 0.00001, 0.00002, 0.00005, 0.0001, 0.0002, 0.0005, 0.001,
      0.002,    0.005,    0.01,     0.02,    0.05,    0.1,     0.2,    0.5,    1,      2,
      5,        10,       15,       30,      60,      120,     300,    600,    1800};
  const double r = static_cast<double>(rate);
  for (double s : kSteps) {
    // The first table step wide enough wins: at 48000 Hz and k = 0.001 one second is 48 points, so
    // 2 seconds (96 points) is chosen and 96000 samples returned.
    if (r * s * k >= 90.0) return s * r;
  }
  // Beyond the table, hours are doubled until the step is wide enough.
  double s = 3600.0;
  while (!(r * s * k >= 90.0) && std::isfinite(s)) s *= 2.0;
  return s * r;
}

std::string seconds_label(double pos, uint32_t rate) {
  const double t = pos / static_cast<double>(rate);
  if (t >= 60.0) {
    // Minutes as a whole float: a view far out may pass any integer.
    return fmt::format("{:.0f}:{:02}", std::trunc(t / 60.0), static_cast<int64_t>(std::trunc(std::fmod(t, 60.0))));
  }
  // Within 1e-9 of a whole second prints as an integer; otherwise the time is rounded to
  // microseconds.
  if (std::fabs(t - std::trunc(t)) < 1e-9) return fmt::format("{}s", static_cast<int64_t>(std::trunc(t)));
  return fmt::format("{}s", std::round(t * 1e6) / 1e6);
}

void draw_time_grid(const AppState& app, Painter& painter, UiRect ruler, UiRect lanes, const ThemePalette& palette,
                    int style) {
  // The grid also draws while recording before channel 0 holds any sample.
  if (has_audio(*app.doc) || app.recording) {
    const Frame f{app, painter, ruler, lanes, palette, static_cast<double>(lanes.width()) / app.view_len};
    const TempoMap map = current_tempo_map(app);
    beat_grid(f, map, grid_pens(style, app.invert_grid, app.dark, palette));
    switch (app.time_fmt) {
      case TimeFormat::Bars:
        // Closer in than a beat no bar or beat line falls in view: the
        // time in seconds labels the ruler there.
        if (!bars_ruler(f, map)) linear_ruler(f, true);
        break;
      case TimeFormat::Samples:
        linear_ruler(f, false);
        break;
      case TimeFormat::Seconds:
        linear_ruler(f, true);
        break;
    }
  }
  // The ruler's bottom rule is drawn in every case.
  painter.line({ruler.left, ruler.bottom}, {ruler.right, ruler.bottom}, 1.0f, palette.border);
}

}  // namespace korvane
