/*
 * Checks the text and layout of the tempo and meter badges. The text helpers supply the label
 * strings. The draw functions run against a recording painter, and its shapes are compared in
 * drawing order: box, then any icon strokes, then text.
 */
#include "ui/tempo_badges.h"

#include <gtest/gtest.h>

#include "recording_painter.h"

namespace korvane {
namespace {

using testing::RecordingPainter;
using testing::Shape;

TEST(TempoBadges, Texts) {
  struct { float bpm; const char* text; } cases[] = {
      {120.0f, "120"}, {95.5f, "95.5"}, {140.25f, "140.25"}, {0.0f, "0"}, {100.0f, "100"}, {128.123f, "128.123"},
  };
  for (auto c : cases) EXPECT_EQ(tempo_badge_text(c.bpm), c.text) << c.bpm;
  EXPECT_EQ(meter_badge_text(7), "7/4");
  EXPECT_EQ(meter_badge_text(12), "12/4");
}

// The fixed measurer makes 12.5-point text 6.25 points a byte and 12.5 high.
TEST(TempoBadges, TempoBadgeLayoutAndRampWords) {
  const ThemePalette pal = theme_palette(true);
  const Rgba ink{1, 2, 3, 255};
  // Widths follow from the measurer: "120" is 3 × 6.25 = 18.75 and "accel" is 5 × 6.25 = 31.25. A
  // ramp word adds a 4-point gap before it.
  struct { RampKind ramp; const char* word; float text_width; } cases[] = {
      {RampKind::None, nullptr, 18.75f},
      {RampKind::Falling, "rit", 18.75f + 4 + 18.75f},
      {RampKind::Rising, "accel", 18.75f + 4 + 31.25f},
  };
  for (auto c : cases) {
    RecordingPainter p;
    Pt size = draw_tempo_badge(p, 100, 50, 120.0f, c.ramp, ink, pal);
    // The badge is 17 points wider than its text (3 before x, 14 past the text width) and 14.5
    // high, centred on y: 50 ± 7.25 gives 42.75 .. 57.25.
    EXPECT_EQ(size, (Pt{c.text_width + 17, 14.5f}));
    ASSERT_GE(p.shapes.size(), 4u);
    const Shape& box = p.shapes[0];
    EXPECT_EQ(box.kind, Shape::Kind::RoundedRect);
    EXPECT_EQ(box.rect, (UiRect{97, 42.75f, 100 + c.text_width + 14, 57.25f}));
    EXPECT_EQ(box.radius, 3.0f);
    EXPECT_EQ(box.colour, scale_colour(pal.bg, 0.7f));
    EXPECT_EQ(p.shapes[1].kind, Shape::Kind::Circle);
    EXPECT_EQ(p.shapes[1].points[0], (Pt{102.6f, 53.4f}));
    EXPECT_EQ(p.shapes[1].radius, 2.7f);
    EXPECT_EQ(p.shapes[2].points, (std::vector<Pt>{{105.1f, 53.2f}, {105.1f, 44.4f}}));
    EXPECT_EQ(p.shapes[2].width, 1.3f);
    EXPECT_EQ(p.shapes[3].text, "120");
    // Text starts 11 points right of x, past the icon, and its top sits half the 12.5 height above
    // y: 50 − 6.25 = 43.75.
    EXPECT_EQ(p.shapes[3].points[0], (Pt{111, 43.75f}));
    EXPECT_EQ(p.shapes[3].colour, ink);
    if (c.word) {
      ASSERT_EQ(p.shapes.size(), 5u);
      EXPECT_EQ(p.shapes[4].text, c.word);
      EXPECT_EQ(p.shapes[4].points[0], (Pt{111 + 18.75f + 4, 43.75f}));
    } else {
      EXPECT_EQ(p.shapes.size(), 4u);
    }
  }
}

TEST(TempoBadges, MeterBadge) {
  const ThemePalette pal = theme_palette(false);
  RecordingPainter p;
  draw_meter_badge(p, 40, 20, 7, pal.text_dim, pal);
  ASSERT_EQ(p.shapes.size(), 2u);
  // With no icon, the box pads the text by 3 on each side, and the text starts at x itself.
  EXPECT_EQ(p.shapes[0].rect, (UiRect{37, 12.75f, 40 + 18.75f + 3, 27.25f}));
  EXPECT_EQ(p.shapes[0].colour, scale_colour(pal.bg, 0.7f));
  EXPECT_EQ(p.shapes[1].text, "7/4");
  EXPECT_EQ(p.shapes[1].points[0], (Pt{40, 13.75f}));
}

}  // namespace
}  // namespace korvane
