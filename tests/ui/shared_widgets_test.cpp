// The shared widgets and the vector icons, read from the painter's record.
// (The toolbar button's widths and colours are in takes_strip_test.cpp.)
#include "ui/icons.h"
#include "ui/shared_widgets.h"
#include "ui/toolbar_button.h"

#include <gtest/gtest.h>

#include "recording_painter.h"

namespace korvane {
namespace {

using testing::RecordingPainter;
using testing::Shape;

// The dark palette, shared by every test here for expected colours.
const ThemePalette kPal = theme_palette(true);

TEST(ToolbarButton, IconAndCaretMakeItFortyOneWideAndActiveIgnoresHover) {
  RecordingPainter m;
  ToolbarButtonLook options{Icon::RecordOptions, "", true};
  EXPECT_EQ(toolbar_button_width(options, m.measurer()), 41.0f);  // 6 + 16 + 13 + 6
  // An active button must ignore hover: every recorded shape has the same colour either way.
  options.active = true;
  RecordingPainter plain, hovered;
  paint_toolbar_button(plain, {0, 0, 41, 28}, options, false, kPal);
  paint_toolbar_button(hovered, {0, 0, 41, 28}, options, true, kPal);
  ASSERT_EQ(plain.shapes.size(), hovered.shapes.size());
  for (size_t i = 0; i < plain.shapes.size(); ++i) EXPECT_EQ(plain.shapes[i].colour, hovered.shapes[i].colour);
  EXPECT_EQ(plain.shapes[0].colour, kPal.accent_soft);
}

TEST(ToolbarButton, ContentIsCentredWithTheCaretAfterTheLabel) {
  RecordingPainter p;
  ToolbarButtonLook b{Icon::None, "Snap: Off", true};
  const UiRect r{100, 10, 100 + toolbar_button_width(b, p.measurer()), 38};
  paint_toolbar_button(p, r, b, false, kPal);
  const auto texts = p.of(Shape::Kind::Text);
  ASSERT_EQ(texts.size(), 1u);
  // The measurer gives 6.75 points per character, so the nine characters of "Snap: Off" take
  // 60.75.
  const float label_w = 9 * 6.75f;
  // The label starts 11 points in from the button's left edge at 100.
  EXPECT_FLOAT_EQ(texts[0].points[0].x, 100 + 11);
  const auto carets = p.of(Shape::Kind::Polyline);
  ASSERT_EQ(carets.size(), 1u);
  // The caret's middle point sits 8 points after the label's end, at 111 + 60.75 + 8 = 179.75.
  EXPECT_FLOAT_EQ(carets[0].points[1].x, 111 + label_w + 8);
  // The button spans 10 to 38, so its centre is 24 and the caret's tip is 1.5 below it.
  EXPECT_FLOAT_EQ(carets[0].points[1].y, 24 + 1.5f);
  EXPECT_EQ(carets[0].colour, kPal.text_dim);
}

TEST(Icons, KindsWithoutADrawingPaintNothing) {
  // Kinds cast from raw bytes: these have no drawing, including values past the last one, and
  // record no shapes.
  for (uint8_t kind : {0, 1, 6, 17, 255}) {
    RecordingPainter p;
    draw_icon(p, static_cast<Icon>(kind), 10, 10, kPal.text);
    EXPECT_TRUE(p.shapes.empty()) << int(kind);
  }
  // Each of these kinds records at least one shape.
  for (uint8_t kind : {2, 3, 4, 5, 9, 10, 11, 12, 13, 14, 15, 16}) {
    RecordingPainter p;
    draw_icon(p, static_cast<Icon>(kind), 10, 10, kPal.text);
    EXPECT_FALSE(p.shapes.empty()) << int(kind);
  }
}

TEST(Icons, RedoMirrorsUndo) {
  RecordingPainter undo, redo;
  const Pt c{50, 20};
  draw_icon(undo, Icon::Undo, c.x, c.y, kPal.text);
  draw_icon(redo, Icon::Redo, c.x, c.y, kPal.text);
  ASSERT_EQ(undo.shapes.size(), redo.shapes.size());
  for (size_t i = 0; i < undo.shapes.size(); ++i) {
    ASSERT_EQ(undo.shapes[i].points.size(), redo.shapes[i].points.size());
    for (size_t k = 0; k < undo.shapes[i].points.size(); ++k) {
      // Redo reflects undo across the vertical line through the centre: an undo point 6 to the
      // right of c.x appears 6 to the left in redo, at the same y.
      EXPECT_NEAR(undo.shapes[i].points[k].x - c.x, c.x - redo.shapes[i].points[k].x, 1e-4);
      EXPECT_NEAR(undo.shapes[i].points[k].y, redo.shapes[i].points[k].y, 1e-4);
    }
  }
  // The hook starts at the lower right and ends at the arrowhead's tip.
  const Shape& hook = undo.shapes[0];
  // The hook starts 6 right of the centre and ends 5 left of it, 11 points in all.
  EXPECT_FLOAT_EQ(hook.points.front().x, c.x + 6);
  EXPECT_FLOAT_EQ(hook.points.back().x, c.x - 5);
  EXPECT_EQ(hook.points.size(), 11u);
}

TEST(Icons, LinkRunsFromLowerLeftToUpperRight) {
  RecordingPainter p;
  const Pt c{0, 0};
  draw_icon(p, Icon::Link, c.x, c.y, kPal.text);
  const auto lines = p.of(Shape::Kind::Line);
  ASSERT_EQ(lines.size(), 1u);
  const Pt a = lines[0].points[0], b = lines[0].points[1];
  EXPECT_LT(a.x, 0);
  EXPECT_GT(a.y, 0);  // lower left (y grows downward)
  EXPECT_GT(b.x, 0);
  EXPECT_LT(b.y, 0);
  // The line is symmetric about the centre and runs at 45 degrees, so a.x equals -b.x and -a.y.
  EXPECT_NEAR(a.x, -b.x, 1e-5);
  EXPECT_NEAR(a.x, -a.y, 1e-5);  // at 45°
  // The two links: arcs of 11 points between their ends.
  const auto paths = p.of(Shape::Kind::Polyline);
  ASSERT_EQ(paths.size(), 2u);
  // 14 points: the 11 of the arc plus 2 before it and 1 after it.
  EXPECT_EQ(paths[0].points.size(), 2u + 11u + 1u);
  EXPECT_EQ(lines[0].width, 1.7f);
}

TEST(Icons, ShapesOfTheTable) {
  RecordingPainter p;
  draw_icon(p, Icon::Play, 10, 20, kPal.text);
  draw_icon(p, Icon::Pause, 10, 20, kPal.text);
  draw_icon(p, Icon::Monitor, 10, 20, kPal.text);
  draw_icon(p, Icon::Loop, 10, 20, kPal.text);
  // The shapes of all four icons land in one record in call order: the play triangle at 0, the two
  // pause bars at 1 and 2, the monitor's band at 3, and the loop's first path at 6.
  ASSERT_EQ(p.shapes[0].kind, Shape::Kind::Triangle);
  // The triangle's tip is 7 points right of the centre (10, 20).
  EXPECT_EQ(p.shapes[0].points[2], (Pt{17, 20}));
  // Each pause bar is 4 wide and 14 tall, centred on y 20 and 2 points either side of x 10.
  EXPECT_EQ(p.shapes[1].rect, (UiRect{4, 13, 8, 27}));
  EXPECT_EQ(p.shapes[2].rect, (UiRect{12, 13, 16, 27}));
  const Shape& band = p.shapes[3];
  ASSERT_EQ(band.points.size(), 17u);
  EXPECT_NEAR(band.points[8].x, 10, 1e-5);
  EXPECT_NEAR(band.points[8].y, 20 + 0.5 - 5, 1e-5);  // over the top
  EXPECT_EQ(band.width, 1.5f);
  // Loop: the first path from (3, 11) on the design grid through the
  // 9-point arc to (21, 6).
  const Shape& loop = p.shapes[6];
  ASSERT_EQ(loop.points.size(), 11u);
  // Design-grid points are scaled by 0.62 about grid point (12, 12): x 3 gives 10 + 0.62 × -9 =
  // 4.42.
  EXPECT_NEAR(loop.points.front().x, 10 + 0.62 * (3 - 12), 1e-5);
  EXPECT_NEAR(loop.points.back().y, 20 + 0.62 * (6 - 12), 1e-5);
  // A colour without alpha strokes nothing.
  RecordingPainter clear;
  // Rgba{} has zero alpha, so the first stroke is recorded with width 0.
  draw_icon(clear, Icon::Plus, 0, 0, Rgba{});
  EXPECT_EQ(clear.shapes[0].width, 0.0f);
}

TEST(SharedWidgets, FrameSwitchAndSegments) {
  RecordingPainter p;
  // The frame's fill is recorded first and its outline second, in the accent faded to 0.7.
  panel_frame(p, kPal, {0, 0, 50, 32}, true);
  EXPECT_EQ(p.shapes[0].colour, kPal.surface);
  EXPECT_EQ(p.shapes[1].colour, faded(kPal.accent, 0.7f));

  RecordingPainter off;
  paint_toggle_switch_row(off, kPal, {0, 0, 300, 26}, false, "Monitor", false);
  EXPECT_EQ(off.shapes[0].colour, scale_colour(kPal.text_dim, 0.6f));         // the dim label
  EXPECT_EQ(off.shapes[1].colour, scale_colour(hover_fill(kPal), 0.5f));      // the half-strength pill
  // The 36-point pill sits at the row's right end, 3 points in from top and bottom.
  EXPECT_EQ(off.shapes[1].rect, (UiRect{264, 3, 300, 23}));
  // The knob moves from x 274 when off to 290 when on, 16 points along the pill.
  EXPECT_EQ(off.shapes[2].points[0], (Pt{274, 13}));  // knob at the left end
  RecordingPainter on;
  paint_toggle_switch_row(on, kPal, {0, 0, 300, 26}, true, "Monitor", true);
  EXPECT_EQ(on.shapes[1].colour, kPal.accent);
  EXPECT_EQ(on.shapes[2].points[0], (Pt{290, 13}));

  RecordingPainter seg;
  paint_segmented_choice(seg, kPal, {0, 0, 306, 32}, {"A", "B", "C"}, 2, 0);
  const auto fills = seg.of(Shape::Kind::RoundedRect);
  ASSERT_EQ(fills.size(), 3u);  // the box, the hovered segment, the selected one
  // 306 wide less 3 on each side leaves 300, so each of the three segments is 100 wide: index 0
  // spans 3 to 103 and index 2 spans 203 to 303.
  EXPECT_EQ(fills[1].rect, (UiRect{3, 3, 103, 29}));
  EXPECT_EQ(fills[1].colour, kPal.control);
  EXPECT_EQ(fills[2].rect, (UiRect{203, 3, 303, 29}));
  EXPECT_EQ(fills[2].colour, hover_fill(kPal));
}

}  // namespace
}  // namespace korvane
