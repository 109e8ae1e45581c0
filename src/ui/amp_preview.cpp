/*
 * While the Amp dialog is open outside the Spectrum view, this draws the span the dialog will
 * change (the selection, or the whole document without one) over the waveform lanes, with each
 * lane's samples scaled by the dialog's gains. amp_lane_gain picks which gain a lane uses, and
 * LaneGeometry turns a scaled sample into a y position inside that lane. Zoomed in to under one
 * sample per point, each lane is drawn as a polyline through its raw samples. Zoomed out, each
 * pixel column of the peak cache becomes an outlined bar between its scaled minimum and maximum.
 */
#include "ui/amp_preview.h"

#include <algorithm>
#include <cmath>
#include <variant>
#include <vector>

#include "doc/numeric.h"
#include "ui/main_canvas.h"
#include "ui/waveform_lanes.h"

namespace korvane {

namespace {

struct LaneGeometry {
  float centre = 0.0f;
  float half = 0.0f;  // full scale above and below the centre
  // The scaled value is clamped to ±1 so a boosted preview stays inside its lane: with centre 100,
  // half 40, gain 2 and v 0.75, 1.5 clamps to 1 and gives y 60.
  float y(float gain, float v) const { return centre - half * std::clamp(gain * v, -1.0f, 1.0f); }
};

}  // namespace

float amp_lane_gain(WaveLayout layout, size_t lane, size_t channel_count, float g_left, float g_right) {
  switch (layout) {
    case WaveLayout::Mono:
      // With two or more channels, Mono previews the mean of both gains.
      return channel_count >= 2 ? (g_left + g_right) / 2.0f : g_left;
    case WaveLayout::Left:
      return g_left;
    case WaveLayout::Right:
      // A one-channel file has no right channel, so Right shows channel 0 with g_left.
      return channel_count == 1 ? g_left : g_right;
    default:
      // Lane 0 takes g_left and every later lane g_right; the min keeps a lane past the last
      // channel on the last channel's side, and no channels at all gives g_left.
      return std::min(lane, channel_count == 0 ? 0 : channel_count - 1) == 0 ? g_left : g_right;
  }
}

void draw_amp_preview(AppState& app, Painter& painter, UiRect lanes, float lane_height, uint64_t lane_count,
                      const ThemePalette& palette) {
  if (!app.dialog || app.display == DisplayMode::Spectrum) return;
  const auto* amp = std::get_if<Dialog::Amp>(&app.dialog->kind);
  if (!amp) return;
  const SampleDoc& doc = *app.doc;
  // Lanes merged for drawing show no preview of their own.
  if (stacked_lanes_merged(lane_height, lane_count, painter.pixels_per_point()) ||
      (lane_count < 2 && doc.channels.size() > kMostOverlaidLanes))
    return;
  const uint64_t length = doc.length();
  if (doc.channels.empty() || length == 0) return;

  // Without a non-empty selection, the whole document is previewed.
  uint64_t from = 0, to = length;
  if (app.selection && app.selection->start < app.selection->end) {
    from = app.selection->start;
    to = app.selection->end;
  }
  auto x_of = [&](double s) { return sample_x(lanes, app.view_start, app.view_len, s); };
  const float x0 = std::max(x_of(static_cast<double>(from)), lanes.left);
  const float x1 = std::min(x_of(static_cast<double>(to)), lanes.right);
  // A span that lies wholly outside the visible lanes draws nothing.
  if (!(x0 < x1)) return;

  const float g_left = amp->both * amp->left;
  const float g_right = amp->both * amp->right;
  const Rgba line_colour = scale_colour(palette.accent, 0.9f);
  const Rgba bar_colour = scale_colour(palette.accent, 0.5f);
  const float width = lanes.width();
  // At least one column, so the later division by the column count never sees zero.
  const uint64_t columns = std::max<uint64_t>(trunc_to_u64(width), 1);
  const double q = app.view_len / static_cast<double>(width);
  const auto composition = lane_channels(app.wf_mode, doc.channels.size());
  auto geometry = [&](size_t z) {
    // With a single lane every composition overlays at lane 0's geometry; 4 points of margin are
    // kept above and below full scale.
    const float stack = lane_count >= 2 ? static_cast<float>(z) : 0.0f;
    return LaneGeometry{lanes.top + lane_height * stack + lane_height / 2.0f, lane_height / 2.0f - 4.0f};
  };

  // q is the number of samples per point, so below 1 single samples can be told apart.
  if (q < 1.0) {
    for (size_t z = 0; z < composition.size(); ++z) {
      const LaneGeometry lane = geometry(z);
      const float gain = amp_lane_gain(app.wf_mode, z, doc.channels.size(), g_left, g_right);
      // A lane of one channel reads that channel only to its own length.
      const std::vector<size_t>& sources = composition[z];
      const uint64_t readable =
          sources.size() == 1 ? std::min<uint64_t>(length, doc.channels[sources[0]].size()) : length;
      const uint64_t first = std::max(trunc_to_u64(std::floor(app.view_start)), from);
      const uint64_t view_end = trunc_to_u64(std::ceil(app.view_start + app.view_len));
      // One sample past the view end lets the line reach the right edge; the UINT64_MAX check
      // keeps the +1 from wrapping.
      const uint64_t last = std::min({view_end == UINT64_MAX ? view_end : view_end + 1, readable, to});
      // A polyline needs at least two points.
      if (first >= last || last - first < 2) continue;
      std::vector<Pt> points;
      points.reserve(last - first);
      for (uint64_t i = first; i < last; ++i) {
        points.push_back({x_of(static_cast<double>(i)), lane.y(gain, lane_value(doc.channels, sources, i))});
      }
      if (line_colour.a != 0) painter.polyline(points, 1.8f, line_colour);
    }
    return;
  }

  const std::vector<PeakLane>& peaks = refresh_peak_cache(app, columns);
  const float cw = width / static_cast<float>(columns);
  for (size_t z = 0; z < peaks.size(); ++z) {
    const LaneGeometry lane = geometry(z);
    const float gain = amp_lane_gain(app.wf_mode, z, doc.channels.size(), g_left, g_right);
    Mesh mesh;
    for (size_t u = 0; u < peaks[z].size(); ++u) {
      const float xa = lanes.left + static_cast<float>(u) * cw;
      if (xa > x1 || xa + cw < x0) continue;
      const float lo = std::clamp(gain * peaks[z][u].min, -1.0f, 1.0f);
      const float hi = std::clamp(gain * peaks[z][u].max, -1.0f, 1.0f);
      const float top = lane.centre - lane.half * std::max(lo, hi);
      // Each bar is at least one point tall, so silence still shows as a line.
      const float bottom = std::max(lane.centre - lane.half * std::min(lo, hi), top + 1.0f);
      const float right = xa + cw + 0.5f;
      mesh.add_rect({xa, top, right, bottom}, bar_colour);
      // The top and bottom edges of each bar get one-point rules in the stronger line colour.
      mesh.add_rect({xa, top, right, top + 1.0f}, line_colour);
      mesh.add_rect({xa, bottom - 1.0f, right, bottom}, line_colour);
    }
    if (!mesh.vertices.empty()) painter.mesh(mesh);
  }
}

}  // namespace korvane
