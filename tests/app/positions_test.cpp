#include "app/positions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "window_fixture.h"
#include "doc/buffer_ops.h"

namespace korvane {
namespace {

struct Positions : WindowTest {
  // A view whose pointer step is `per_point` samples on a 1,000-point canvas.
  void view(double start, double per_point) {
    app.view_start = start;
    app.view_len = per_point * 1000;
  }
  uint64_t snap(double x) { return snap_position(app, x, 1000.0f); }
};

TEST_F(Positions, ClampViewKeepsTheViewInsideTheAudio) {
  load(1, 10);
  for (double len : {1.0, 12.0, 500.0}) {
    app.view_len = len;
    app.view_start = -5;
    clamp_view(app);
    EXPECT_GE(app.view_len, 10.0);
    EXPECT_LE(app.view_len, 16.0);
    EXPECT_EQ(app.view_start, 0.0);
  }
  load(1, 1'000'000);
  app.view_len = 5;
  app.view_start = 999'999;
  clamp_view(app);
  EXPECT_EQ(app.view_len, 16.0);
  EXPECT_EQ(app.view_start, 1'000'000.0 - 16);
  // An empty document: the view starts at 0 and spans 16 samples to five
  // seconds at the document's rate, however far it was zoomed.
  struct Empty {
    uint32_t rate;
    double len, start, want_len;
  } empties[] = {{44'100, 220'500, -3, 220'500},
                 {44'100, 1e300, 7, 220'500},
                 {48'000, std::numeric_limits<double>::infinity(), 0, 240'000},
                 {44'100, 2, 0, 16},
                 {44'100, std::nan(""), 0, 16},
                 {0, 1e9, 0, 16}};
  for (const Empty& e : empties) {
    load(1, 0, 0.0f, e.rate);
    app.view_len = e.len;
    app.view_start = e.start;
    clamp_view(app);
    EXPECT_EQ(app.view_len, e.want_len) << e.len;
    EXPECT_EQ(app.view_start, 0.0);
  }
  // Zooming out an empty sample stops there too.
  load(1, 0);
  for (int i = 0; i < 200; ++i) zoom_view(app, 2.0);
  EXPECT_EQ(app.view_len, 220'500.0);
}

TEST_F(Positions, ZoomKeepsTheCentreAndScrollingBringsAPositionIn) {
  load(1, 100'000);
  app.view_start = 1000;
  app.view_len = 2000;
  zoom_view(app, 0.5);
  EXPECT_EQ(app.view_start, 1500.0);
  EXPECT_EQ(app.view_len, 1000.0);
  zoom_view(app, 2.0);
  EXPECT_EQ(app.view_start, 1000.0);
  EXPECT_EQ(app.view_len, 2000.0);

  scroll_view_to(app, 2500);  // visible: nothing
  EXPECT_EQ(app.view_start, 1000.0);
  scroll_view_to(app, 50'000);
  EXPECT_EQ(app.view_start, 50'000.0 - 200);
  scroll_view_to(app, 99'999);  // would pass the end: clamped
  EXPECT_EQ(app.view_start, 98'000.0);
}

TEST_F(Positions, EdgesWinWhateverIsSnapped) {
  load(1, 100'000, 0.5f);
  view(0, 10);  // 10 samples a point: the edges are 30 samples wide
  app.snap = Snap{true, true, true, true, true};
  EXPECT_EQ(snap(30), 0u);
  EXPECT_EQ(snap(-7), 0u);
  EXPECT_EQ(snap(100'000 - 30), 100'000u);
  EXPECT_EQ(snap(1e12), 100'000u);
  app.snap = Snap{};
  EXPECT_EQ(snap(31), 31u);
  EXPECT_EQ(snap(1234.5), 1235u);
}

TEST_F(Positions, RegionEdgesCaptureWithinTenPoints) {
  SampleDoc& d = load(1, 100'000);
  d.markers.push_back(plain_marker(5000));
  d.markers.push_back(region_marker(20'000, 30'000));
  view(0, 10);
  app.snap.regions = true;
  EXPECT_EQ(snap(5090), 5000u);   // 9 points away
  EXPECT_EQ(snap(5110), 5110u);   // 11 points away
  EXPECT_EQ(snap(29'950), 30'000u);  // a region's end counts too
  // Equal distance: the earlier candidate stays.
  d.markers.push_back(plain_marker(5100));
  EXPECT_EQ(snap(5050), 5000u);
}

TEST_F(Positions, GridStepNarrowsToAQuarterBeat) {
  load(1, 480'000, 0.0f, 48'000);
  app.bpm = 120;
  // A beat is 24,000 samples; at 100 samples a point that is 240 points,
  // halved twice to 60 points.
  EXPECT_EQ(grid_step_beats(24'000, 100), 0.25);
  EXPECT_EQ(grid_step_beats(24'000, 10'000), 8.0);  // 2.4 points a beat: doubled to 19.2
  EXPECT_EQ(grid_step_beats(24'000, 0), 1.0);
  EXPECT_EQ(grid_step_beats(0, 100), 1.0);
  EXPECT_EQ(grid_step_beats(std::nan(""), 100), 1.0);
  view(0, 100);
  app.snap.grid = true;
  EXPECT_EQ(snap(6100), 6000u);
  EXPECT_EQ(snap(8999), 6000u);
  EXPECT_EQ(snap(9001), 12'000u);
}

TEST_F(Positions, PitchSnapsToWholePeriodsFromTheSelectionStart) {
  std::vector<float> sine(20'000);
  for (size_t i = 0; i < sine.size(); ++i) sine[i] = static_cast<float>(std::sin(2 * M_PI * double(i) / 100));
  load(ChannelBuffers{sine, sine});
  view(0, 1);
  app.snap.pitch = true;
  app.selection = SampleRange{37, 40};
  EXPECT_EQ(snap(5030), 5037u);
  app.selection.reset();
  EXPECT_EQ(snap(5030), 5000u);
  // Silence has no period.
  load(1, 20'000, 0.0f);
  EXPECT_EQ(snap(5030), 5030u);
}

TEST_F(Positions, ZeroCrossingsNearestFirstEarlierSideFirst) {
  std::vector<float> s(10'000, 0.5f);
  for (size_t i = 0; i <= 4990; ++i) s[i] = -0.5f;
  for (size_t i = 5011; i < s.size(); ++i) s[i] = -0.5f;
  load(ChannelBuffers{s});
  view(0, 1);
  app.snap.zero = true;
  EXPECT_EQ(snap(5000), 4990u);  // 4990/4991 and 5010/5011 are both 10 away
  EXPECT_EQ(snap(5008), 5010u);
  // All positive: nothing crosses, the pointer's own sample.
  load(1, 10'000, 0.25f);
  EXPECT_EQ(snap(5000), 5000u);
  // Right at the end the search stays inside the audio.
  app.view_len = 16;
  EXPECT_EQ(snap_position(app, 9999.6, 10'000.0f), 9999u);
  EXPECT_EQ(snap_position(app, 9999.4, 100.0f), 9999u);
}

TEST_F(Positions, WindowedMonoMixMatchesTheWholeMix) {
  ChannelBuffers ch{{1, 2, 3, 4, 5, 6}, {0.5f, -1, 2}, {3, 3, 3, 3, 3, 3}};
  const auto whole = mix_to_mono(ch);
  for (uint64_t from : {0u, 2u, 4u})
    for (uint64_t to : {from, from + 1, uint64_t{6}, uint64_t{9}}) {
      const auto part = mix_to_mono_range(ch, from, to);
      ASSERT_EQ(part.size(), std::min<uint64_t>(to, 6) - std::min<uint64_t>(from, std::min<uint64_t>(to, 6)));
      for (size_t i = 0; i < part.size(); ++i) EXPECT_EQ(part[i], whole[from + i]);
    }
  EXPECT_TRUE(mix_to_mono_range({}, 0, 5).empty());
}

TEST_F(Positions, TimeFormats) {
  load(1, 44'100 * 200, 0.0f, 44'100);
  app.time_fmt = TimeFormat::Seconds;
  EXPECT_EQ(format_time_position(app, 44'100.0 * 100), "00:01:40.000");
  EXPECT_EQ(format_time_position(app, -5), "00:00:00.000");
  EXPECT_EQ(format_time_position(app, 44'100.0 * 3600 * 123 + 44.1), "123:00:00.001");
  app.time_fmt = TimeFormat::Samples;
  EXPECT_EQ(format_time_position(app, 12.7), "12");
  EXPECT_EQ(format_time_position(app, -3), "0");
  app.time_fmt = TimeFormat::Bars;
  app.bpm = 120;  // 22,050 samples a beat
  EXPECT_EQ(format_time_position(app, 0), "001.1.000");
  EXPECT_EQ(format_time_position(app, 22'050.0 * 5.5), "002.2.480");
  EXPECT_EQ(format_time_position(app, 1e300), format_time_position(app, 1e301));  // no overflow
}

TEST_F(Positions, AdjacentRegionFromTheSelectionOrThePlayPosition) {
  SampleDoc& d = load(1, 10'000);
  d.markers.push_back(region_marker(1000, 2000));
  d.markers.push_back(region_marker(5000, 6000));
  app.selection = SampleRange{1000, 1000};
  select_adjacent_region(app, true);
  EXPECT_EQ(app.selection, (SampleRange{5000, 6000}));
  EXPECT_EQ(app.selected_item, 1u);
  select_adjacent_region(app, true);  // none after: the last
  EXPECT_EQ(app.selection, (SampleRange{5000, 6000}));
  app.selection.reset();
  app.shared().position = 3000.7;
  select_adjacent_region(app, false);
  EXPECT_EQ(app.selection, (SampleRange{1000, 2000}));
  EXPECT_EQ(app.selected_item, 0u);
}

}  // namespace
}  // namespace korvane
