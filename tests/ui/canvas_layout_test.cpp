/*
 * Tests canvas_layout, which splits a window rectangle into canvas, optional takes strip,
 * scroller, ruler and lanes. It also adds a waveform strip under the spectrum when there is room,
 * and reports whether the lanes are big enough to draw. The arguments after the rectangle turn on
 * the takes strip and put the scroller above the ruler.
 */
#include "ui/canvas_layout.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(CanvasLayout, TakesStripOnlyAboveFiveHundredNinetyTwo) {
  // At width 593 the takes strip is 232 wide, from 361 to the right edge. The canvas ends where
  // the strip starts, and the lanes end 36 points short of the canvas edge.
  CanvasLayout wide = canvas_layout({0, 0, 593, 400}, true, false, DisplayMode::Waveform);
  ASSERT_TRUE(wide.takes_strip);
  EXPECT_FLOAT_EQ(wide.takes_strip->width(), 232.0f);
  EXPECT_FLOAT_EQ(wide.takes_strip->left, 361.0f);
  EXPECT_FLOAT_EQ(wide.canvas.right, 361.0f);
  EXPECT_FLOAT_EQ(wide.lanes.right, 325.0f);

  CanvasLayout at_limit = canvas_layout({0, 0, 592, 400}, true, false, DisplayMode::Waveform);
  EXPECT_FALSE(at_limit.takes_strip);
  EXPECT_FLOAT_EQ(at_limit.canvas.right, 592.0f);
  EXPECT_FALSE(canvas_layout({0, 0, 900, 400}, false, false, DisplayMode::Waveform).takes_strip);
}

TEST(CanvasLayout, ScrollerRulerAndLanes) {
  struct Case {
    bool above;
    UiRect scroller, ruler, lanes;
  } cases[] = {
      {false, {68, 484, 964, 500}, {68, 10, 964, 32}, {68, 32, 964, 482}},
      {true, {68, 10, 964, 26}, {68, 28, 964, 50}, {68, 50, 964, 500}},
  };
  for (const Case& c : cases) {
    CanvasLayout l = canvas_layout({10, 10, 1000, 500}, false, c.above, DisplayMode::Waveform);
    EXPECT_EQ(l.scroller, c.scroller);
    EXPECT_EQ(l.ruler, c.ruler);
    EXPECT_EQ(l.lanes, c.lanes);
    EXPECT_FALSE(l.waveform_strip);
    EXPECT_TRUE(l.drawable);
  }
}

TEST(CanvasLayout, SpectrumWaveformStripAbove132) {
  // Content 0 .. bottom - 18; between ruler (22) and content bottom: 132.
  CanvasLayout at = canvas_layout({0, 0, 800, 172}, false, false, DisplayMode::Spectrum);
  EXPECT_FALSE(at.waveform_strip);
  CanvasLayout over = canvas_layout({0, 0, 800, 173}, false, false, DisplayMode::Spectrum);
  ASSERT_TRUE(over.waveform_strip);
  // The strip is 52 tall, from 103 to 155, and the lanes end 2 points above it at 101.
  EXPECT_EQ(*over.waveform_strip, (UiRect{58, 103, 764, 155}));
  EXPECT_FLOAT_EQ(over.lanes.bottom, 101.0f);
  EXPECT_FALSE(canvas_layout({0, 0, 800, 400}, false, false, DisplayMode::Dual).waveform_strip);
}

TEST(CanvasLayout, LanesOfFortyAreDrawnThirtyNineAreNot) {
  // Width: 58 + 40 + 36; height: 22 + 40 + 18.
  EXPECT_TRUE(canvas_layout({0, 0, 134, 80}, false, false, DisplayMode::Waveform).drawable);
  EXPECT_FALSE(canvas_layout({0, 0, 133, 80}, false, false, DisplayMode::Waveform).drawable);
  EXPECT_FALSE(canvas_layout({0, 0, 134, 79}, false, false, DisplayMode::Waveform).drawable);
}

}  // namespace
}  // namespace korvane
