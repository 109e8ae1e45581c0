#include "ui/time_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "recording_painter.h"

namespace korvane {
namespace {

using testing::RecordingPainter;
using testing::Shape;

TEST(TimeGridSteps, LabelAndGridSteps) {
  // 2 s at 44,100 Hz and 1,000 samples per point are 88.2 points: 5 s it is.
  EXPECT_DOUBLE_EQ(seconds_label_step(44'100, 1.0 / 1000.0), 5.0 * 44'100);
  EXPECT_DOUBLE_EQ(seconds_label_step(44'100, 1.0), 0.005 * 44'100);   // 0.002 s is 88.2 points
  // Past every step the hour doubles until labels are 90 points apart:
  // 3600 × 2^25 s at 1e-9 points a second.
  EXPECT_DOUBLE_EQ(seconds_label_step(1, 1e-9), 3600.0 * 33'554'432);
  EXPECT_DOUBLE_EQ(seconds_label_step(48'000, 62.5), 0.00005 * 48'000);  // 16 samples across 1,000 points
  struct { double k, g; } samples[] = {{90.0, 1}, {89.0, 2}, {1.0, 100}, {0.5, 200}, {0.02, 5000}, {0.019, 5000}};
  for (auto c : samples) EXPECT_DOUBLE_EQ(sample_label_step(c.k), c.g) << c.k;
  EXPECT_DOUBLE_EQ(sample_label_step(1e-15), 1e17);
  EXPECT_TRUE(std::isinf(sample_label_step(0.0)));  // no width per sample: no labels

  // 22,050 samples a beat: 0.25 beats are 14 points at k = 14 / 5512.5.
  EXPECT_DOUBLE_EQ(grid_line_step(22'050, 14.0 / 5512.5), 0.25);
  EXPECT_DOUBLE_EQ(grid_line_step(22'050, 13.9 / 5512.5), 0.5);
  EXPECT_DOUBLE_EQ(grid_line_step(22'050, 14.0 / 5512.5 / 1099511627776.0), 0.25 * 1099511627776.0);
  EXPECT_TRUE(std::isinf(grid_line_step(22'050, 0.0)));
  EXPECT_TRUE(std::isinf(bar_label_step(22'050, 4, 0.0)));
  EXPECT_DOUBLE_EQ(bar_label_step(22'050, 4, 70.0 / 88'200), 4.0);
  EXPECT_DOUBLE_EQ(bar_label_step(22'050, 4, 69.0 / 88'200), 8.0);
  EXPECT_DOUBLE_EQ(bar_label_step(22'050, 3, 20.0 / 66'150), 4.0 * 3);  // 4 bars are 80 points
}

TEST(TimeGridSteps, SecondsLabels) {
  struct { double seconds; const char* text; } cases[] = {
      {0, "0s"},       {5, "5s"},       {59, "59s"},   {60, "1:00"},  {65, "1:05"},
      {90, "1:30"},    {3600, "60:00"}, {0.25, "0.25s"}, {0.001, "0.001s"}, {12.5, "12.5s"},
  };
  for (auto c : cases) EXPECT_EQ(seconds_label(c.seconds * 44'100, 44'100), c.text) << c.seconds;
  // A step of 0.001 s at 44,100 Hz is 44.1 samples, not a whole number.
  EXPECT_EQ(seconds_label(3 * 44.1, 44'100), "0.003s");
  // The closest views step by fractions of a millisecond.
  EXPECT_EQ(seconds_label(7 * 0.00005 * 48'000, 48'000), "0.00035s");
}

TEST(TimeGridSteps, LineKinds) {
  EXPECT_EQ(grid_line_kind(0, 0, 4), GridLineKind::Bar);
  EXPECT_EQ(grid_line_kind(8, 0, 4), GridLineKind::Bar);
  EXPECT_EQ(grid_line_kind(-4, 0, 4), GridLineKind::Bar);
  EXPECT_EQ(grid_line_kind(5, 0, 4), GridLineKind::Beat);
  EXPECT_EQ(grid_line_kind(5, 2, 3), GridLineKind::Bar);  // counted from the segment's first beat
  EXPECT_EQ(grid_line_kind(4.5, 0, 4), GridLineKind::SubBeat);
}

TEST(TimeGridSteps, PensByStyle) {
  for (bool dark : {false, true}) {
    const ThemePalette p = theme_palette(dark);
    GridPens over = grid_pens(kGridOverWaveform, false, dark, p);
    EXPECT_EQ(over.bar, (GridPen{1.4f, p.border}));
    EXPECT_EQ(over.beat, (GridPen{1.0f, scale_colour(p.border, 0.65f)}));
    EXPECT_EQ(over.sub_beat, (GridPen{1.0f, scale_colour(p.border, 0.32f)}));
    GridPens inverted = grid_pens(kGridOverWaveform, true, dark, p);
    EXPECT_EQ(inverted.bar, (GridPen{1.4f, {0, 0, 0, 90}}));
    EXPECT_EQ(inverted.sub_beat, (GridPen{1.0f, {0, 0, 0, 26}}));
    GridPens spectro = grid_pens(kGridOverSpectrogram, true, dark, p);
    EXPECT_EQ(spectro.bar, (GridPen{1.5f, {67, 67, 67, 67}}));
    EXPECT_EQ(spectro.beat, (GridPen{1.0f, {37, 37, 37, 37}}));
    EXPECT_EQ(spectro.sub_beat, (GridPen{1.0f, {18, 18, 18, 18}}));
  }
  const ThemePalette light = theme_palette(false);
  EXPECT_EQ(grid_pens(kGridInHighlight, false, false, light).bar, (GridPen{1.4f, {0, 0, 0, 75}}));
  EXPECT_EQ(grid_pens(kGridInHighlight, false, false, light).beat, (GridPen{1.0f, {0, 0, 0, 46}}));
  EXPECT_EQ(grid_pens(kGridInHighlight, false, true, light).bar, (GridPen{1.4f, {80, 80, 80, 80}}));
  EXPECT_EQ(grid_pens(kGridInHighlight, false, true, light).sub_beat, (GridPen{1.0f, {28, 28, 28, 28}}));
}

// Lanes 100 .. 900 (800 points) under a ruler 0 .. 22.
struct GridFixture : ::testing::Test {
  AppState app;
  RecordingPainter painter;
  UiRect ruler{100, 0, 900, 22};
  UiRect lanes{100, 22, 900, 300};
  ThemePalette pal = theme_palette(false);

  void SetUp() override {
    auto doc = std::make_shared<SampleDoc>();
    stamp_audio_change(*doc);
    doc->channels.assign(1, std::vector<float>(1000));  // the view may reach past the audio
    app.doc = doc;
    app.view_start = 0;
  }
  void draw(int style = kGridOverWaveform) { draw_time_grid(app, painter, ruler, lanes, pal, style); }

  std::vector<const Shape*> texts(float size) const {
    std::vector<const Shape*> out;
    for (const Shape& s : painter.shapes)
      if (s.kind == Shape::Kind::Text && s.width == size) out.push_back(&s);
    return out;
  }
  std::vector<std::string> words(float size) const {
    std::vector<std::string> out;
    for (const Shape* s : texts(size)) out.push_back(s->text);
    return out;
  }
  // Lines over the whole lanes' height.
  std::vector<const Shape*> grid_lines() const {
    std::vector<const Shape*> out;
    for (const Shape& s : painter.shapes)
      if (s.kind == Shape::Kind::Line && s.points[0].y == lanes.top && s.points[1].y == lanes.bottom) out.push_back(&s);
    return out;
  }
  size_t ticks(float from_y) const {
    return std::count_if(painter.shapes.begin(), painter.shapes.end(), [&](const Shape& s) {
      return s.kind == Shape::Kind::Line && s.points[0].y == from_y && s.points[1].y == ruler.bottom &&
             s.points[0].x == s.points[1].x;
    });
  }
};

TEST_F(GridFixture, SecondsEveryFiveSecondsWithMinorTicks) {
  app.time_fmt = TimeFormat::Seconds;
  app.view_len = 800'000;  // 1,000 samples a point
  draw();
  EXPECT_EQ(words(12.5f), (std::vector<std::string>{"0s", "5s", "10s", "15s"}));
  const Shape* five = texts(12.5f)[1];
  EXPECT_FLOAT_EQ(five->points[0].x, 100 + 220.5f + 4);
  EXPECT_FLOAT_EQ(five->points[0].y, 3.0f);
  EXPECT_EQ(five->colour, pal.text_dim);
  EXPECT_EQ(ticks(ruler.top), 4u);
  // Four minor ticks after each label, the last label's stopping at the edge.
  EXPECT_EQ(ticks(ruler.bottom - 7), 4u * 3 + 3);
  // The ruler's bottom rule comes last.
  const Shape& rule = painter.shapes.back();
  EXPECT_EQ(rule.points, (std::vector<Pt>{{100, 22}, {900, 22}}));
  EXPECT_EQ(rule.colour, pal.border);
}

TEST_F(GridFixture, MinutesFromSixtySeconds) {
  app.time_fmt = TimeFormat::Seconds;
  app.view_len = 90.0 * 44'100;
  draw();
  EXPECT_EQ(words(12.5f), (std::vector<std::string>{"0s", "15s", "30s", "45s", "1:00", "1:15", "1:30"}));
}

TEST_F(GridFixture, SamplesInOneTwoFiveSteps) {
  app.time_fmt = TimeFormat::Samples;
  app.view_start = 1000;
  app.view_len = 8000;  // 10 samples a point: 500 samples are 50 points, 1000 are 100
  draw();
  EXPECT_EQ(words(12.5f), (std::vector<std::string>{"1000", "2000", "3000", "4000", "5000", "6000", "7000", "8000",
                                                     "9000"}));
}

TEST_F(GridFixture, BarsWithThreeBeatsLabelBeatsButNotBarStarts) {
  app.time_fmt = TimeFormat::Bars;
  app.beats_per_bar = 3;
  app.view_len = 6 * 22'050;  // 120 BPM at 44,100 Hz: 133 points a beat
  draw();
  EXPECT_EQ(words(12.5f), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(words(11.0f), (std::vector<std::string>{"1.2", "1.3", "2.2", "2.3"}));
  const Shape* first_beat = texts(11.0f)[0];
  EXPECT_FLOAT_EQ(first_beat->points[0].x, 100 + 800.0f / 6 + 3);
  EXPECT_FLOAT_EQ(first_beat->points[0].y, 4.0f);
  EXPECT_EQ(first_beat->colour, scale_colour(pal.text_dim, 0.8f));
  EXPECT_EQ(ticks(ruler.bottom - 7), 4u);

  // Grid: 0.25-beat steps (33 points); bars 1.4 wide in border, beats in
  // border × 0.65, the rest border × 0.32.
  auto lines = grid_lines();
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[0]->width, 1.4f);
  EXPECT_EQ(lines[0]->colour, pal.border);
  EXPECT_EQ(lines[1]->colour, scale_colour(pal.border, 0.32f));
  EXPECT_EQ(lines[4]->colour, scale_colour(pal.border, 0.65f));
  EXPECT_EQ(lines[12]->colour, pal.border);
}

TEST_F(GridFixture, NarrowBeatsKeepBarNumbersOnly) {
  app.time_fmt = TimeFormat::Bars;
  app.view_len = 200 * 22'050;  // 4 points a beat: bars every 32 beats
  draw();
  EXPECT_TRUE(words(11.0f).empty());
  EXPECT_EQ(ticks(ruler.bottom - 7), 0u);
  EXPECT_EQ(words(12.5f), (std::vector<std::string>{"1", "9", "17", "25", "33", "41", "49"}));
}

TEST_F(GridFixture, BarsBeforeTheFirstDownbeatCountFromZeroDown) {
  app.time_fmt = TimeFormat::Bars;
  app.doc->downbeat = 8 * 22'050;
  app.view_len = 10 * 22'050;
  draw();
  EXPECT_EQ(words(12.5f), (std::vector<std::string>{"-1", "0", "1"}));
  EXPECT_EQ(words(11.0f).front(), "-1.2");
}

TEST_F(GridFixture, HighlightStyleOverTheSpectrogramAndInTheSelection) {
  app.view_len = 6 * 22'050;
  draw(kGridOverSpectrogram);
  EXPECT_EQ(grid_lines()[0]->width, 1.5f);
  EXPECT_EQ(grid_lines()[0]->colour, (Rgba{67, 67, 67, 67}));
  painter.shapes.clear();
  draw(kGridInHighlight);
  EXPECT_EQ(grid_lines()[0]->colour, (Rgba{0, 0, 0, 75}));
  EXPECT_EQ(grid_lines()[1]->colour, (Rgba{0, 0, 0, 26}));
}

TEST_F(GridFixture, TempoChangeStartsItsOwnSteps) {
  // From 2 s on 60 BPM: the second segment's beats are twice as wide, and
  // no line is drawn twice where the segments meet.
  Marker m;
  m.pos = 88'200;
  m.bpm = 60.0f;
  app.doc->markers.push_back(m);
  app.view_len = 176'400;  // 4 s over 800 points
  draw();
  auto lines = grid_lines();
  std::vector<float> xs;
  for (const Shape* s : lines) xs.push_back(s->points[0].x);
  EXPECT_TRUE(std::adjacent_find(xs.begin(), xs.end()) == xs.end());
  ASSERT_TRUE(std::is_sorted(xs.begin(), xs.end()));
  // 0.25-beat steps of 25 and then 50 points.
  EXPECT_FLOAT_EQ(xs[1] - xs[0], 25.0f);
  EXPECT_FLOAT_EQ(xs.back() - xs[xs.size() - 2], 50.0f);
  EXPECT_FLOAT_EQ(*std::find(xs.begin(), xs.end(), 500.0f), 500.0f);
}

TEST_F(GridFixture, EmptyDocumentDrawsOnlyTheBottomRuleUnlessRecording) {
  app.doc->channels.assign(2, {});
  app.view_len = 88'200;
  draw();
  ASSERT_EQ(painter.shapes.size(), 1u);
  EXPECT_EQ(painter.shapes[0].points, (std::vector<Pt>{{100, 22}, {900, 22}}));
  painter.shapes.clear();
  app.recording = true;
  draw();
  EXPECT_FALSE(grid_lines().empty());
  EXPECT_FALSE(words(12.5f).empty());
}

// An empty sample zoomed far out while recording: whatever the view's
// length, lines and labels stay spaced on the canvas, so a frame draws a
// bounded number of them.
TEST_F(GridFixture, AViewOfAnyLengthDrawsABoundedNumberOfLines) {
  app.doc->channels.assign(2, {});
  app.recording = true;
  for (TimeFormat format : {TimeFormat::Seconds, TimeFormat::Samples, TimeFormat::Bars}) {
    for (double len : {1e6, 1e10, 1e15, 1e20, 1e300}) {
      SCOPED_TRACE(::testing::Message() << static_cast<int>(format) << ", " << len << " samples across");
      app.time_fmt = format;
      app.view_start = len / 3;
      app.view_len = len;
      painter.shapes.clear();
      draw();
      // 800 points: grid lines 14 apart, labels 70 or 90 apart, 4 minor
      // ticks between labels, the bottom rule.
      EXPECT_LE(painter.shapes.size(), 800u / 14 + 2 + 2 * (800u / 70 + 2) + 4 * (800u / 90 + 2) + 1);
      EXPECT_FALSE(grid_lines().empty());
      EXPECT_FALSE(words(12.5f).empty());
    }
  }
}

// Sixteen samples across the lanes still carry time labels; in Bars, where
// no bar or beat falls in such a view, the seconds do.
TEST_F(GridFixture, TheClosestViewIsLabelled) {
  app.doc->rate = 48'000;
  struct Case {
    TimeFormat format;
    const char* first;
  };
  for (const Case c : {Case{TimeFormat::Seconds, "0.01s"}, Case{TimeFormat::Samples, "480"},
                       Case{TimeFormat::Bars, "0.01s"}}) {
    app.time_fmt = c.format;
    app.view_start = 480;  // 10 ms in
    app.view_len = 16;
    painter.shapes.clear();
    draw();
    ASSERT_GE(words(12.5f).size(), 3u) << static_cast<int>(c.format);
    EXPECT_EQ(words(12.5f).front(), c.first);
  }
  // Out to where a beat shows, the bars ruler labels it as before.
  app.view_start = 0;
  app.view_len = 48'000;
  painter.shapes.clear();
  draw();
  EXPECT_EQ(words(12.5f), (std::vector<std::string>{"1"}));
}

}  // namespace
}  // namespace korvane
