// The right margin's meter and gain line, the scroller and the spectrum
// view's waveform strip, through whole window frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "canvas_fixture.h"
#include "ui/level_meter.h"
#include "ui/theme_palette.h"

namespace korvane {
namespace {

using testing::CanvasTest;
using testing::Shape;

// The meter's middle and extent in the fixture's window.
constexpr float kCx = 1076.0f, kYTop = 28.0f, kYBottom = 376.0f, kH = kYBottom - kYTop;

struct Strips : CanvasTest {
  ThemePalette pal = theme_palette(false);
  void SetUp() override { load(10'000); }

  static float y_of(float db) { return kYTop + meter_fraction(db) * kH; }
  // Rectangles painted inside the meter's bars.
  std::vector<Shape> bar_fills() const {
    std::vector<Shape> out;
    for (const Shape& s : gui.painter.of(Shape::Kind::Rect))
      if (s.rect.left >= kCx - 9 && s.rect.right <= kCx + 9 && s.rect.width() == 8) out.push_back(s);
    return out;
  }
  bool gain_line_drawn() const {
    for (const Shape& s : gui.painter.of(Shape::Kind::Line))
      if (s.points[0].x == kCx - 14 && s.width == 2.0f) return true;
    return false;
  }
};

TEST_F(Strips, TheGainLineTellsItsValueDragsAndReturnsToZero) {
  app.input_gain_db = 3.0f;
  move({kCx, y_of(3.0f) + 2});
  EXPECT_EQ(gui.feedback.tooltip,
            "Input gain: +3.0 dB. Drag the line to change it, double-click to return to 0 dB.");
  EXPECT_EQ(gui.feedback.cursor, CursorShape::ResizeVertical);
  // Grabbed 2 points below the line, dragged to the very bottom and beyond.
  drag({kCx, y_of(3.0f) + 2}, {kCx, kYBottom + 40});
  EXPECT_EQ(app.input_gain_db, -std::numeric_limits<float>::infinity());
  move({kCx, kYBottom - 1});
  EXPECT_EQ(gui.feedback.tooltip,
            "Input gain: -inf dB. Drag the line to change it, double-click to return to 0 dB.");
  // Ending half a decibel below 0 gives 0 exactly.
  drag({kCx, kYBottom}, {kCx, y_of(-0.5f)});
  EXPECT_EQ(app.input_gain_db, 0.0f);
  // Above the top at most +6 dB.
  drag({kCx, y_of(0)}, {kCx, 0});
  EXPECT_EQ(app.input_gain_db, 6.0f);
  // The engine gets the gain in the next frame.
  gui.frame();
  EXPECT_NEAR(app.shared().input_gain.load(), std::pow(10.0f, 6.0f / 20), 1e-6f);
  double_click({kCx, y_of(6)});
  EXPECT_EQ(app.input_gain_db, 0.0f);
}

TEST_F(Strips, LevelOneFillsTheLowerZoneExactlyDimmedWhileIdle) {
  raise_peak(app.shared().input_peaks[0], 1.0f);
  raise_peak(app.shared().input_peaks[1], 0.0003f);  // too low to show
  gui.frame();
  const auto fills = bar_fills();
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].rect.left, kCx - 9);
  EXPECT_FLOAT_EQ(fills[0].rect.top, kYTop + 0.22f * kH);
  EXPECT_FLOAT_EQ(fills[0].rect.bottom, kYBottom);
  EXPECT_EQ(fills[0].colour, scale_colour(pal.accent, 0.45f));
  EXPECT_TRUE(gain_line_drawn());
  // Above 2.0 counts as 2.0 (+6 dB): the red zone fills to the top.
  raise_peak(app.shared().input_peaks[1], 5.0f);
  gui.frame();
  const auto top = bar_fills();
  ASSERT_EQ(top.size(), 3u);  // left bar's lower zone, right bar's two zones
  EXPECT_EQ(top[2].rect.top, kYTop);
  EXPECT_EQ(top[2].colour, scale_colour(pal.danger, 0.45f));
}

TEST_F(Strips, PlayingShowsTheOutputMeterWithoutTheLine) {
  app.shared().playing = true;
  raise_peak(app.shared().output_peaks[0], 2.0f);
  move({kCx, y_of(0)});
  EXPECT_TRUE(app.meter_shows_output);
  const auto fills = bar_fills();
  ASSERT_EQ(fills.size(), 3u);
  EXPECT_EQ(fills[0].colour, rgb_hex(0x46BE64));  // full brightness while playing
  EXPECT_EQ(fills[1].colour, rgb_hex(0xEBC83C));
  EXPECT_EQ(fills[2].colour, rgb_hex(0xE64137));
  EXPECT_FLOAT_EQ(fills[0].rect.top, kYTop + 0.2875f * kH);
  EXPECT_FALSE(gain_line_drawn());
  EXPECT_EQ(gui.feedback.tooltip, "");  // no handle either
  app.shared().playing = false;
}

TEST_F(Strips, ScrollerThumbAndItsEdges) {
  const float y = 392;
  // View [5000, 5016): a thumb of 1.6 points is widened to 10 to the right.
  app.view_start = 5000;
  app.view_len = 16;
  gui.frame();
  const auto thumbs = gui.painter.of(Shape::Kind::RoundedOutline);
  ASSERT_EQ(thumbs.size(), 1u);
  EXPECT_FLOAT_EQ(thumbs[0].rect.left, kLeft + 500);
  EXPECT_FLOAT_EQ(thumbs[0].rect.right, kLeft + 510);
  EXPECT_EQ(thumbs[0].colour, pal.border);
  // Pressed halfway between both edges: the start edge, which stops 16
  // samples before the end.
  drag({kLeft + 505, y}, {kLeft + 605, y});
  EXPECT_EQ(app.scroller_grab, 1);
  EXPECT_EQ(app.view_start, 5000);
  EXPECT_EQ(app.view_len, 16);
  drag({kLeft + 505, y}, {kLeft + 405, y});
  EXPECT_NEAR(app.view_start, 4000, 1e-9);
  EXPECT_NEAR(app.view_len, 1016, 1e-9);  // the end stays
  // The end edge past the sample's end: the view is kept inside it.
  drag({kLeft + 501.6f, y}, {kLeft + 1200, y});
  EXPECT_EQ(app.scroller_grab, 2);
  EXPECT_NEAR(app.view_len, 8000, 1e-3);  // drags move in float points
  EXPECT_EQ(app.view_start + app.view_len, 10'000);
  // The middle moves the whole view.
  app.view_start = 2000;
  app.view_len = 2000;
  drag({kLeft + 300, y}, {kLeft + 350, y});
  EXPECT_EQ(app.scroller_grab, 0);
  EXPECT_NEAR(app.view_start, 2500, 1e-9);
  EXPECT_EQ(app.view_len, 2000);
  // A click far right centres the view as far as it goes: it ends at the end.
  click({kLeft + 990, y});
  EXPECT_EQ(app.view_start, 8000);
  EXPECT_EQ(app.view_start + app.view_len, 10'000);
}

TEST_F(Strips, AViewEndingBeforeSampleSixteenKeepsItsStartAtZero) {
  load(10);
  app.view_len = 12;
  drag({kLeft + 2, 392}, {kLeft + 300, 392});
  EXPECT_EQ(app.scroller_grab, 1);
  EXPECT_EQ(app.view_start, 0);
  EXPECT_EQ(app.view_len, 12);
}

TEST_F(Strips, TheWaveformStripPlacesThePlayPosition) {
  // Lanes 22 .. 328, the strip 330 .. 382.
  load(10);
  app.view_len = 16;
  app.display = DisplayMode::Spectrum;
  app.selection = SampleRange{2, 4};
  click({kLeft + 900, 350});  // sample 14.4: past the end
  EXPECT_EQ(play_position(), 10);
  click({kLeft + 125, 350});
  EXPECT_EQ(play_position(), 2);
  EXPECT_EQ(app.selection, (SampleRange{2, 4}));  // nothing else changes
  // A drag keeps placing it, beyond the strip too.
  press({kLeft + 125, 350});
  move({kLeft + 250, 350});
  EXPECT_EQ(play_position(), 4);
  move({kLeft + 250, 100});
  EXPECT_EQ(play_position(), 4);
  release({kLeft + 250, 100});
  const Rgba band = scale_colour(pal.accent_soft, 0.5f);
  const auto rects = gui.painter.of(Shape::Kind::Rect);
  EXPECT_TRUE(std::any_of(rects.begin(), rects.end(), [&](const Shape& s) {
    return s.colour == band && s.rect.left == kLeft + 125 && s.rect.right == kLeft + 250 && s.rect.top == 330;
  }));
}

// The Spectrum view's waveform strip (y 330 .. 382) marks only what lies in
// view, and never more lines than it has pixel columns.
TEST_F(Strips, TheWaveformStripMarksABoundedNumberOfRegions) {
  load(1'000'000);
  for (uint64_t n = 0; n < 10'000; ++n) {
    Marker& m = doc().markers.emplace_back();
    m.pos = n * 100;
    m.end = n * 100 + 20;
  }
  app.show_regions = app.had_markers = true;
  app.display = DisplayMode::Spectrum;
  const Rgba dash = scale_colour(pal.accent, 0.8f);
  auto strip_dashes = [&] {
    const auto lines = gui.painter.of(Shape::Kind::Line);
    return std::count_if(lines.begin(), lines.end(), [&](const Shape& s) {
      return s.colour == dash && s.points[0].y >= 330 && s.points[1].y <= 382;
    });
  };
  struct Case {
    double start, len;
    long most;  // dashes: 8 to a line of 52 points
  };
  // 20 regions in view: their 40 edges. All of them: a line per column.
  for (const Case c : {Case{500'050, 2'000, 40 * 8}, Case{0, 1'000'000, 1'003 * 8}}) {
    app.view_start = c.start;
    app.view_len = c.len;
    gui.frame();
    EXPECT_GT(strip_dashes(), 0);
    EXPECT_LE(strip_dashes(), c.most) << c.len;
  }
  // A region moved into view, as a drag moves it (under a fresh stamp), is
  // marked in the next frame: its two edges add their dashes.
  app.view_start = 500'050;
  app.view_len = 2'000;
  gui.frame();
  const long before = strip_dashes();
  SampleDoc& moved = make_doc_unique(app.doc);
  moved.markers[0].pos = 500'555;
  moved.markers[0].end = 500'565;
  stamp_marks_change(moved);
  gui.frame();
  EXPECT_EQ(strip_dashes(), before + 16);
}

// About a tenth of a second across: a steep wave is one unbroken line,
// every column reaching the one before it.
TEST_F(Strips, TheWaveformLineHasNoGapsAtMiddleZoom) {
  SampleDoc& d = load(48'000);
  for (uint64_t i = 0; i < d.length(); ++i)
    d.channels.write(0)[i] = 0.9f * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / 48'000));
  stamp_audio_change(d);
  for (double across : {4'800.0, 2'000.0, 20'000.0}) {
    app.view_start = 1'000;
    app.view_len = across;
    gui.frame();
    const auto meshes = gui.painter.of(Shape::Kind::Mesh);
    ASSERT_FALSE(meshes.empty());
    // The lane's columns: the mesh with the most vertices.
    const auto& v = std::max_element(meshes.begin(), meshes.end(), [](const Shape& a, const Shape& b) {
                      return a.mesh.vertices.size() < b.mesh.vertices.size();
                    })->mesh.vertices;
    ASSERT_GE(v.size(), 8u);
    for (size_t q = 4; q + 3 < v.size(); q += 4) {
      const float top = v[q].pos.y, bottom = v[q + 2].pos.y;
      const float prev_top = v[q - 4].pos.y, prev_bottom = v[q - 2].pos.y;
      EXPECT_LE(top, prev_bottom) << across << " column " << q / 4;
      EXPECT_GE(bottom, prev_top) << across << " column " << q / 4;
    }
  }
}

}  // namespace
}  // namespace korvane
