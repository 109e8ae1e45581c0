// The canvas's hit tests go through the marks index and visit only the
// marks near the pointer: over many overlapping regions, ties in position
// and labels reaching in from far left, each answers as a look at every
// mark in the document's order does.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "recording_painter.h"
#include "ui/canvas_drag.h"
#include "ui/main_canvas.h"

namespace korvane {
namespace {

constexpr float kLabel = 12.5f;

// The answers by a look at every mark, in the document's order.
std::optional<uint64_t> label_by_scan(const AppState& app, const TextMeasurer& measure, float x, float y,
                                      const UiRect& lanes) {
  if (!app.show_regions || y < lanes.top || y > lanes.top + 40.0f) return std::nullopt;
  const auto& markers = app.doc->markers;
  auto x_of = [&](uint64_t s) { return sample_x(lanes, app.view_start, app.view_len, static_cast<double>(s)); };
  for (uint64_t i = 0; i < markers.size(); ++i) {
    const Marker& m = markers[i];
    const float x0 = x_of(m.pos);
    if (m.is_region() && y <= lanes.top + 7.0f && x >= x0 && x <= x_of(*m.end)) return i;
    if (m.name.empty()) continue;
    const Pt text = measure.measure(m.name, kLabel, FontFace::Inter);
    const float top = lanes.top + (m.is_region() ? 6.0f : 0.0f);
    if (x >= x0 + 6.0f && x <= x0 + 12.0f + text.x && y >= top && y <= top + 12.0f + text.y) return i;
  }
  return std::nullopt;
}

std::optional<EdgeHit> edge_by_scan(const AppState& app, const UiRect& lanes, float x) {
  std::optional<EdgeHit> hit;
  float best = kEdgeHitPoints;
  auto offer = [&](uint64_t s, uint64_t i, uint8_t edge) {
    const float d = std::fabs(sample_x(lanes, app.view_start, app.view_len, static_cast<double>(s)) - x);
    if (d < best) {
      best = d;
      hit = EdgeHit{i, edge};
    }
  };
  const auto& markers = app.doc->markers;
  for (uint64_t i = 0; i < markers.size(); ++i) {
    offer(markers[i].pos, i, 0);
    if (markers[i].end) offer(*markers[i].end, i, 1);
  }
  return hit;
}

std::optional<uint64_t> region_by_scan(const AppState& app, double position) {
  const auto at = static_cast<uint64_t>(position);
  const auto& markers = app.doc->markers;
  std::optional<uint64_t> best;
  uint64_t best_len = 0;
  for (uint64_t i = 0; i < markers.size(); ++i) {
    const Marker& m = markers[i];
    if (!m.end || !(m.pos <= at && at < *m.end)) continue;
    if (app.selected_item == i) return i;
    if (!best || *m.end - m.pos < best_len) {
      best = i;
      best_len = *m.end - m.pos;
    }
  }
  return best;
}

TEST(CanvasHits, ThroughTheIndexAsByALookAtEveryMark) {
  AppState app;
  auto doc = std::make_shared<SampleDoc>();
  doc->channels.assign(1, std::vector<float>(200'000));
  // Marks across the document, a fifth of them before the view, many
  // regions overlapping (some of no length), some positions shared, names
  // long enough to reach far right.
  std::mt19937 random(7);
  auto below = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random); };
  for (int n = 0; n < 400; ++n) {
    Marker m;
    m.pos = n % 7 == 0 && n > 0 ? doc->markers[below(static_cast<uint32_t>(n))].pos : below(120'000);
    if (below(3) == 0) m.end = m.pos + below(30'000);
    if (below(4) != 0) m.name = std::string(below(40), 'n');
    doc->markers.push_back(m);
  }
  stamp_audio_change(*doc);
  app.doc = doc;
  app.show_regions = true;
  app.view_start = 20'000;
  app.view_len = 80'000;
  const UiRect lanes{58, 22, 858, 382};
  testing::FixedMeasurer measure;

  for (std::optional<uint64_t> selected : {std::optional<uint64_t>{}, std::optional<uint64_t>{doc->markers.size() / 2}}) {
    app.selected_item = selected;
    for (float x = lanes.left - 20.0f; x <= lanes.right + 20.0f; x += 0.75f) {
      SCOPED_TRACE(x);
      for (float dy : {0.0f, 3.0f, 7.0f, 12.0f, 25.0f, 39.0f}) {
        EXPECT_EQ(hit_test_label_strip(app, measure, x, lanes.top + dy, lanes),
                  label_by_scan(app, measure, x, lanes.top + dy, lanes))
            << dy;
      }
      const std::optional<EdgeHit> edge = nearest_marker_edge(app, lanes, x), expected = edge_by_scan(app, lanes, x);
      ASSERT_EQ(edge.has_value(), expected.has_value());
      if (edge) {
        EXPECT_EQ(edge->index, expected->index);
        EXPECT_EQ(edge->edge, expected->edge);
      }
      const double position = raw_sample_position(app, lanes, x);
      const std::optional<RegionHit> region = find_region_at(app, position);
      EXPECT_EQ(region ? std::optional<uint64_t>(region->index) : std::nullopt,
                position >= 0 ? region_by_scan(app, position) : std::nullopt);
    }
  }
}

}  // namespace
}  // namespace korvane
