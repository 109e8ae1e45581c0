#include "spectrum/frequency_labels.h"

#include <gtest/gtest.h>

#include "ui/recording_painter.h"

namespace korvane {
namespace {

std::vector<std::string> texts(const std::vector<FrequencyLabel>& labels) {
  std::vector<std::string> out;
  for (const auto& l : labels) out.push_back(l.text);
  return out;
}

TEST(FrequencyLabels, Texts) {
  const std::pair<double, const char*> cases[] = {{0, "0 Hz"},     {100, "100 Hz"},   {500, "500 Hz"},
                                                  {1000, "1 kHz"}, {1500, "1.5 kHz"}, {22000, "22 kHz"}};
  for (auto [hz, text] : cases) EXPECT_EQ(frequency_text(hz), text);
}

TEST(FrequencyLabels, NaturalScaleShowsRoundFrequenciesBelowHalfTheRate) {
  const auto labels = frequency_labels(8000, true, 400);
  EXPECT_EQ(texts(labels), (std::vector<std::string>{"100 Hz", "200 Hz", "500 Hz", "1 kHz", "2 kHz"}));
  // ln(100 / 20) / ln(4000 / 20)
  EXPECT_NEAR(labels[0].fraction, 0.30376, 1e-5);
  EXPECT_TRUE(frequency_labels(200, true, 400).empty());   // half the rate is 100 Hz
  EXPECT_EQ(frequency_labels(202, true, 400).size(), 1u);  // 101 Hz: "100 Hz" only
}

TEST(FrequencyLabels, LinearStepLeavesRoomBetweenLabels) {
  struct Case {
    uint32_t rate;
    float height;
    size_t count;
    const char* second;
  };
  const Case cases[] = {
      {44'100, 800, 23, "1 kHz"},    // 800 × 1000 / 22050 = 36.3
      {44'100, 400, 12, "2 kHz"},    // 18.1 for 1 kHz, 36.3 for 2 kHz
      {48'000, 200, 5, "5 kHz"},     // 16.7 for 2 kHz, 41.7 for 5 kHz
      {192'000, 100, 10, "10 kHz"},  // 10.4 for 10 kHz: 10 points apart is enough
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rate << " Hz, " << c.height << " high");
    const auto labels = frequency_labels(c.rate, false, c.height);
    ASSERT_EQ(labels.size(), c.count);
    EXPECT_EQ(labels[0].text, "0 Hz");
    EXPECT_EQ(labels[1].text, c.second);
  }
}

TEST(FrequencyLabels, DrawnInsideTheLanes) {
  AppState app;
  auto doc = std::make_shared<SampleDoc>();
  doc->rate = 44'100;
  app.doc = doc;
  CanvasLayout l;
  l.canvas = {10, 0, 1000, 500};
  l.lanes = {68, 50, 964, 450};  // 400 high
  testing::RecordingPainter painter;
  draw_frequency_labels(app, painter, l, theme_palette(false));
  ASSERT_EQ(painter.shapes.size(), 12u);
  const auto& first = painter.shapes.front();
  const auto& last = painter.shapes.back();
  EXPECT_EQ(first.text, "0 Hz");
  EXPECT_EQ(last.text, "22 kHz");
  // Text 13 high, centred 7 points inside the lanes; x at the canvas's left + 6.
  EXPECT_EQ(first.points[0], (Pt{16, 450 - 7 - 6.5f}));
  EXPECT_EQ(last.points[0], (Pt{16, 50 + 7 - 6.5f}));
  // "10 kHz" lies where 10,000 Hz is: 450 − 10000 / 22050 × 400.
  EXPECT_NEAR(painter.shapes[5].points[0].y + 6.5f, 450 - 10000.0f / 22050 * 400, 1e-3);
  EXPECT_EQ(first.colour, theme_palette(false).text_dim);
}

// A legal rate far above audio (4 GHz) or a tall canvas: the labels stay
// at least 10 points apart, so a frame draws a bounded number of them.
TEST(FrequencyLabels, AnyRateGivesLabelsBoundedByTheHeight) {
  struct Case {
    uint32_t rate;
    float height;
    const char* second;
  };
  const Case cases[] = {
      {4'000'000'000u, 400, "50000 kHz"},  // 2 GHz over 400 points: 50 MHz are 10 points
      {4'294'967'295u, 100, "500000 kHz"},
      {1'000'000, 400, "20 kHz"},
      {192'000, 100, "10 kHz"},  // as before: 10 kHz are 10.4 points
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rate << " Hz, " << c.height << " high");
    const auto labels = frequency_labels(c.rate, false, c.height);
    ASSERT_GE(labels.size(), 2u);
    EXPECT_LE(labels.size(), static_cast<size_t>(c.height / 10.0f) + 1);
    EXPECT_EQ(labels[1].text, c.second);

    AppState app;
    auto doc = std::make_shared<SampleDoc>();
    doc->rate = c.rate;
    app.doc = doc;
    CanvasLayout l;
    l.canvas = {10, 0, 1000, 500};
    l.lanes = {68, 50, 964, 50 + c.height};
    testing::RecordingPainter painter;
    draw_frequency_labels(app, painter, l, theme_palette(true));
    EXPECT_EQ(painter.shapes.size(), labels.size());
  }
}

}  // namespace
}  // namespace korvane
