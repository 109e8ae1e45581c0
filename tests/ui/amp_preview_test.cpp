/*
 * Tests that the Amp dialog's preview draws each lane's waveform scaled by the gain chosen for
 * that lane, on the same geometry as the plain waveform. The fixture builds a two-channel sine
 * document viewed at 100 samples a point. It draws the preview through draw_amp_preview into a
 * recording painter and compares its meshes (bars, at coarse zoom) or polylines (at fine zoom)
 * with those from draw_waveform_lanes. Other tests cover clipping at the lane edges, the drawn
 * range, when nothing is drawn, flat columns, the gain for a lone channel and a shorter channel.
 */
#include "ui/amp_preview.h"

#include <gtest/gtest.h>

#include <cmath>

#include "recording_painter.h"
#include "ui/waveform_lanes.h"

namespace korvane {
namespace {

using testing::RecordingPainter;
using testing::Shape;

// The last two arguments are the left and right gains, 0.5 and 2.5. A mono lane over two channels
// takes their mean, 1.5. A single channel takes the left gain in any layout, even Right. A lane
// after the first of a multichannel document takes the right gain.
TEST(AmpPreview, LaneGains) {
  struct {
    WaveLayout layout;
    size_t lane, channels;
    float gain;
  } cases[] = {
      {WaveLayout::Mono, 0, 2, 1.5f},  {WaveLayout::Mono, 0, 1, 0.5f},        {WaveLayout::Left, 0, 2, 0.5f},
      {WaveLayout::Right, 0, 2, 2.5f}, {WaveLayout::Right, 0, 1, 0.5f},       {WaveLayout::Stacked, 0, 2, 0.5f},
      {WaveLayout::Stacked, 1, 2, 2.5f}, {WaveLayout::Overlay, 2, 3, 2.5f},  {WaveLayout::Superimposed, 1, 1, 0.5f},
  };
  for (auto c : cases) {
    EXPECT_EQ(amp_lane_gain(c.layout, c.lane, c.channels, 0.5f, 2.5f), c.gain)
        << static_cast<int>(c.layout) << " lane " << c.lane;
  }
}

// Lanes 58 .. 858 by 22 .. 382; two stacked lanes of 180 points, centres
// at 112 and 292, full scale 86 points either side.
struct PreviewFixture : ::testing::Test {
  AppState app;
  RecordingPainter painter;
  UiRect lanes{58, 22, 858, 382};
  ThemePalette pal = theme_palette(true);

  void SetUp() override {
    app.dialog = Dialog{Dialog::Amp{}};
    app.view_start = 0;
    app.view_len = 80'000;  // 100 samples a point
    // Amplitude 0.5 with a period near 200 samples, so each 100-sample column spans about half a
    // period and gets a tall bar.
    set_doc(2, 100'000, [](uint64_t s) { return 0.5f * std::sin(static_cast<float>(s) * 0.0314f); });
  }
  template <class Wave>
  void set_doc(size_t channels, uint64_t length, Wave wave) {
    auto doc = std::make_shared<SampleDoc>();
    stamp_audio_change(*doc);
    doc->channels.assign(channels, std::vector<float>(length));
    for (auto& ch : doc->channels.write_all())
      for (uint64_t s = 0; s < length; ++s) ch[s] = wave(s);
    app.doc = doc;
  }
  uint64_t lane_count() const {
    // Only the Stacked layout gives each channel its own lane; an empty channel list still counts
    // as one lane.
    return app.wf_mode == WaveLayout::Stacked ? std::max<size_t>(app.doc->channels.size(), 1) : 1;
  }
  // Two stacked lanes of the 360-point height give 180 points each.
  float lane_height() const { return lanes.height() / static_cast<float>(lane_count()); }
  void preview(RecordingPainter& p) { draw_amp_preview(app, p, lanes, lane_height(), lane_count(), pal); }
  void preview() { preview(painter); }
  void waveform(RecordingPainter& p) {
    draw_waveform_lanes(app, p, lanes, lane_height(), lane_count(), pal, std::nullopt);
  }
  std::vector<const Shape*> of(const RecordingPainter& p, Shape::Kind kind) const {
    std::vector<const Shape*> out;
    for (const Shape& s : p.shapes)
      if (s.kind == kind) out.push_back(&s);
    return out;
  }
  void set_amp(float left, float both, float right) { app.dialog = Dialog{Dialog::Amp{left, both, right}}; }
};

TEST_F(PreviewFixture, UnitGainsLieOnTheWaveformBars) {
  preview();
  RecordingPainter wave;
  waveform(wave);
  auto bars = of(painter, Shape::Kind::Mesh);
  auto lanes_drawn = of(wave, Shape::Kind::Mesh);
  ASSERT_EQ(bars.size(), 2u);
  ASSERT_EQ(lanes_drawn.size(), 2u);
  size_t compared = 0;
  for (size_t z = 0; z < 2; ++z) {
    const auto& pv = bars[z]->mesh.vertices;
    const auto& wv = lanes_drawn[z]->mesh.vertices;
    // The waveform spends 4 vertices a column and the preview 12, so column i starts at wv[4i] and
    // at pv[12i].
    ASSERT_EQ(pv.size(), 3 * wv.size());  // bar and two caps a column
    for (size_t i = 0; i * 4 < wv.size(); ++i) {
      const float top = wv[4 * i].pos.y, bottom = wv[4 * i + 2].pos.y;
      if (bottom - top < 1.2f) continue;  // the waveform widens bars below 1.1 points
      // Vertex 0 of a column is its top edge and vertex 2 its bottom, in both meshes.
      EXPECT_FLOAT_EQ(pv[12 * i].pos.y, top) << i;
      EXPECT_FLOAT_EQ(pv[12 * i + 2].pos.y, bottom) << i;
      ++compared;
    }
  }
  // Out of 800 columns a lane, most must pass the width filter, or the comparison would prove
  // little.
  EXPECT_GT(compared, 1000u);
  // Bars in accent × 0.5, caps in accent × 0.9.
  EXPECT_EQ(bars[0]->mesh.vertices[0].colour, scale_colour(pal.accent, 0.5f));
  EXPECT_EQ(bars[0]->mesh.vertices[4].colour, scale_colour(pal.accent, 0.9f));
}

TEST_F(PreviewFixture, UnitGainsLieOnTheWaveformLine) {
  // A fractional start at half a sample a point makes both drawings switch to polylines. With unit
  // gains their points must match exactly.
  app.view_start = 1000.5;
  app.view_len = 400;  // half a sample a point
  preview();
  RecordingPainter wave;
  waveform(wave);
  auto lines = of(painter, Shape::Kind::Polyline);
  auto drawn = of(wave, Shape::Kind::Polyline);
  ASSERT_EQ(lines.size(), 2u);
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(lines[0]->points, drawn[0]->points);
  EXPECT_EQ(lines[1]->points, drawn[1]->points);
  EXPECT_EQ(lines[0]->width, 1.8f);
  EXPECT_EQ(lines[0]->colour, scale_colour(pal.accent, 0.9f));
}

// Alternating ±1 samples with the middle gain at 2 would reach twice full scale. The drawn ends
// must stop at each lane's centre ± 86.
TEST_F(PreviewFixture, DoubledFullScaleClipsAtTheLaneEdges) {
  set_doc(2, 100'000, [](uint64_t s) { return s % 2 ? 1.0f : -1.0f; });
  set_amp(1, 2, 1);
  preview();
  auto bars = of(painter, Shape::Kind::Mesh);
  ASSERT_EQ(bars.size(), 2u);
  for (size_t z = 0; z < 2; ++z) {
    const float centre = 112.0f + 180.0f * static_cast<float>(z);
    EXPECT_EQ(bars[z]->mesh.vertices[0].pos.y, centre - 86);
    EXPECT_EQ(bars[z]->mesh.vertices[2].pos.y, centre + 86);
  }
}

TEST_F(PreviewFixture, RangeIsTheSelectionOrAllTheVisibleAudio) {
  preview();
  // The whole view is 800 columns of 12 vertices each.
  EXPECT_EQ(of(painter, Shape::Kind::Mesh)[0]->mesh.vertices.size(), 800u * 12);

  painter.shapes.clear();
  app.selection = SampleRange{20'000, 40'000};  // x 258 .. 458
  preview();
  const Mesh& part = of(painter, Shape::Kind::Mesh)[0]->mesh;
  ASSERT_EQ(part.vertices.size(), 202u * 12);  // columns touching 258 .. 458
  // Columns 199 through 400, spanning x 257 .. 459, are the 202 that touch 258 .. 458. So the
  // first one starts at 257.
  EXPECT_EQ(part.vertices[0].pos.x, 257.0f);
  EXPECT_EQ(part.vertices[1].pos.x, 258.5f);  // each 0.5 wider against seams

  painter.shapes.clear();
  app.selection = SampleRange{90'000, 95'000};  // right of the view
  preview();
  EXPECT_TRUE(painter.shapes.empty());
}

// Each of these states must draw nothing: the spectrum display, another dialog, no dialog, and
// channels of zero length.
TEST_F(PreviewFixture, NothingWithoutTheAmpDialogOrInTheSpectrum) {
  app.display = DisplayMode::Spectrum;
  preview();
  EXPECT_TRUE(painter.shapes.empty());
  app.display = DisplayMode::Dual;
  app.dialog = Dialog{Dialog::InsertSilence{}};
  preview();
  EXPECT_TRUE(painter.shapes.empty());
  app.dialog.reset();
  preview();
  EXPECT_TRUE(painter.shapes.empty());
  app.dialog = Dialog{Dialog::Amp{}};
  app.doc->channels.assign(2, {});
  preview();
  EXPECT_TRUE(painter.shapes.empty());
}

TEST_F(PreviewFixture, FlatColumnIsAOnePointBarWithCaps) {
  // A constant 0.5 makes each column's top and bottom coincide. The preview still gives the bar
  // and both caps one point of height.
  set_doc(1, 100'000, [](uint64_t) { return 0.5f; });
  preview();
  const auto& v = of(painter, Shape::Kind::Mesh)[0]->mesh.vertices;
  // One lane of 360 points: centre 202, full scale 176.
  const float top = 202 - 88;
  EXPECT_EQ(v[0].pos.y, top);
  EXPECT_EQ(v[2].pos.y, top + 1);   // bar
  EXPECT_EQ(v[4].pos.y, top);       // top cap
  EXPECT_EQ(v[6].pos.y, top + 1);
  EXPECT_EQ(v[8].pos.y, top);       // bottom cap
  EXPECT_EQ(v[10].pos.y, top + 1);
}

TEST_F(PreviewFixture, OneChannelInRightLayoutUsesTheLeftGain) {
  // The middle gain stays 1 here, so the left gain 0.5 alone scales 0.8 to 0.4 of full scale 176,
  // above centre 202.
  set_doc(1, 100'000, [](uint64_t) { return 0.8f; });
  app.wf_mode = WaveLayout::Right;
  set_amp(0.5f, 1, 2);
  preview();
  EXPECT_FLOAT_EQ(of(painter, Shape::Kind::Mesh)[0]->mesh.vertices[0].pos.y, 202 - 176 * 0.4f);
}

TEST_F(PreviewFixture, ShorterChannelIsReadOnlyToItsOwnLength) {
  set_doc(2, 1000, [](uint64_t) { return 0.25f; });
  // Copies the document so the resize goes to a new document swapped into the app.
  auto doc = std::make_shared<SampleDoc>(*app.doc);
  doc->channels.write(1).resize(500);
  app.doc = doc;
  app.view_start = 400;
  // At 4 points a sample, channel 0 draws samples 400 .. 600 inclusive (201 points). Channel 1
  // stops at its last sample, 499, which sits at x 58 + 99 × 4.
  app.view_len = 200;  // a quarter of a sample a point
  preview();
  auto lines = of(painter, Shape::Kind::Polyline);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]->points.size(), 201u);  // 400 .. 600
  ASSERT_EQ(lines[1]->points.size(), 100u);  // 400 .. 499
  EXPECT_FLOAT_EQ(lines[1]->points.back().x, 58 + 99 * 4.0f);
}

}  // namespace
}  // namespace korvane
