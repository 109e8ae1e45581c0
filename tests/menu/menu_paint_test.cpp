/*
 * Checks menu_rows and paint_menu_level against a RecordingPainter. A fixture builds a two-column
 * level holding every row kind and lays out its rows at scroll 0. Each test paints with a
 * LevelLook and finds the recorded shapes by kind or by text, then compares their positions,
 * colours, fonts and paint order.
 */
#include "menu/menu_paint.h"

#include <gtest/gtest.h>

#include "ui/recording_painter.h"

namespace korvane {
namespace {

using K = CommandKind;
using E = MenuEntry;
using korvane::testing::RecordingPainter;
using korvane::testing::Shape;

// Returns the first text shape whose text matches exactly, or null when none was painted.
const Shape* text_shape(const RecordingPainter& p, const std::string& text) {
  for (const Shape& s : p.shapes)
    if (s.kind == Shape::Kind::Text && s.text == text) return &s;
  return nullptr;
}

// Keeps paint order, so an index into the result is the order in which shapes of that kind were
// drawn.
std::vector<const Shape*> shapes_of(const RecordingPainter& p, Shape::Kind kind) {
  std::vector<const Shape*> out;
  for (const Shape& s : p.shapes)
    if (s.kind == kind) out.push_back(&s);
  return out;
}

// A level of two columns at (100, 50): rows of every kind.
struct PaintedLevel : ::testing::Test {
  // The left column holds six rows: a heading, a plain item, a ticked checkbox, a chosen choice, a
  // disabled choice and a separator. The right column holds an enabled submenu, a disabled submenu
  // and a bold item.
  PaintedLevel() {
    left = {
        E::heading("Tempo ä"),
        E::item("Plain", "Ctrl+P", K::New),
        E::mark(CheckKind::Checkbox, "Ticked", "", K::ToggleRegions, true),
        E::mark(CheckKind::Choice, "Chosen", "", K::SnapOff, true),
        E::mark(CheckKind::Choice, "Other", "", K::SnapOff, false, false),
        E::separator(),
    };
    MenuEntry bold = E::item("Bold", "", K::New);
    bold.bold = true;
    right = {E::submenu("Open", {}), E::submenu("Greyed", {}, false), bold};
    level.columns.columns = {left, right};
    // The second column starts at entry index 6, and menu_rows reports that overall index for its
    // rows.
    level.columns.starts = {0, 6};
    level.widths = {250, 260};
    level.width = 510;
    level.height = level_height(level.columns);
    // The rect spans the two columns' widths: 100 + 510 = 610.
    level.rect = {100, 50, 610, 50 + level.height};
    rows = menu_rows(level, 0.0f);
  }
  // In the tests, the third LevelLook value is the hovered row index and the fourth is the row
  // whose submenu is open.
  void paint(LevelLook look) { paint_menu_level(painter, level, rows, pal, look); }

  MenuList left, right;  // the columns view them
  MenuLevel level;
  std::vector<MenuRow> rows;
  const ThemePalette pal = theme_palette(true);
  RecordingPainter painter;
};

TEST_F(PaintedLevel, RowsFollowEachOtherInTheirColumns) {
  ASSERT_EQ(rows.size(), 9u);
  // Rows start 2 below the level's top of 50. A heading is 28 high, so it ends at 80.
  EXPECT_EQ(rows[0].rect, (UiRect{100, 52, 350, 80}));   // heading 28
  EXPECT_EQ(rows[1].rect, (UiRect{100, 80, 350, 111}));  // item 31
  // Four 31-high rows follow the heading: 52 + 28 + 4 × 31 = 204, and the separator adds 9.
  EXPECT_EQ(rows[5].rect, (UiRect{100, 204, 350, 213}));  // separator 9
  // The second column restarts at the top, at x = 100 + 250.
  EXPECT_EQ(rows[6].rect, (UiRect{350, 52, 610, 83}));   // the second column from the top
  EXPECT_EQ(rows[6].index, 6u);
  EXPECT_EQ(rows[8].index, 8u);
  // A scroll of 30 moves every row up by 30: the item's top goes from 80 to 50.
  EXPECT_EQ(menu_rows(level, 30.0f)[1].rect.top, 50.0f);
}

TEST_F(PaintedLevel, PanelShadowAndColumns) {
  // The shadow is painted first, then the panel, then the divider between the columns.
  paint({1, MenuKind::Tools, std::nullopt, std::nullopt});
  ASSERT_GE(painter.shapes.size(), 3u);
  const Shape& shadow = painter.shapes[0];
  EXPECT_EQ(shadow.kind, Shape::Kind::Shadow);
  EXPECT_EQ(shadow.rect, level.rect);
  EXPECT_EQ(shadow.radius, 12.0f);
  EXPECT_EQ(shadow.shadow, (ShadowStyle{{0, 8}, 24, 0, {0, 0, 0, 110}}));
  EXPECT_EQ(painter.shapes[1].kind, Shape::Kind::RoundedRect);
  EXPECT_EQ(painter.shapes[1].colour, pal.control);
  EXPECT_EQ(painter.shapes[1].radius, 12.0f);
  const Shape& divider = painter.shapes[2];
  EXPECT_EQ(divider.kind, Shape::Kind::Line);
  // The divider runs along the first column's right edge, x = 350, for the level's full height.
  EXPECT_EQ(divider.points, (std::vector<Pt>{{350, level.rect.top}, {350, level.rect.bottom}}));
  EXPECT_EQ(divider.colour, pal.border);
  EXPECT_EQ(divider.clip, level.rect);
}

TEST_F(PaintedLevel, RowsOfEveryKind) {
  paint({1, MenuKind::Tools, 1, 6});
  // Heading: upper case, dim, 14 in, centred 3 below the row's middle.
  const Shape* heading = text_shape(painter, "TEMPO Ä");
  ASSERT_TRUE(heading);
  // The row's middle is 66 (52 to 80). 3 below that is 69, and the text point sits 5.5 above it. x
  // is 100 + 14.
  EXPECT_EQ(heading->points[0], (Pt{114, 66 + 3 - 5.5f}));
  EXPECT_EQ(heading->colour, pal.text_dim);
  // Item: label 40 in; shortcut ending 18 from the right; hovered fill.
  const Shape* plain = text_shape(painter, "Plain");
  ASSERT_TRUE(plain);
  // The row runs 80 to 111, so its middle is 95.5. The label point is 7 above that, at x = 100 +
  // 40.
  EXPECT_EQ(plain->points[0], (Pt{140, 95.5f - 7}));
  EXPECT_EQ(plain->colour, pal.text);
  EXPECT_EQ(plain->face, FontFace::Inter);
  const Shape* shortcut = text_shape(painter, "Ctrl+P");
  ASSERT_TRUE(shortcut);
  // Taking 6 points per character, the six-character shortcut ends at 332, which is 18 before the
  // column's right edge.
  EXPECT_EQ(shortcut->points[0].x + 6 * 6, 350 - 18);
  EXPECT_EQ(shortcut->colour, pal.text_dim);
  const auto fills = shapes_of(painter, Shape::Kind::RoundedRect);
  ASSERT_EQ(fills.size(), 3u);  // the panel, the hovered item, the open submenu
  // The hover fill is inset 5 at the sides and 1 at the top and bottom of the 100–350 × 80–111
  // row.
  EXPECT_EQ(fills[1]->rect, (UiRect{105, 81, 345, 110}));
  EXPECT_EQ(fills[1]->radius, 7.0f);
  EXPECT_EQ(fills[1]->colour, menu_hover_fill(pal));
  // Marks: the tick, the filled choice with its ring, the greyed ring.
  const auto ticks = shapes_of(painter, Shape::Kind::Polyline);
  ASSERT_EQ(ticks.size(), 3u);  // the tick and two chevrons
  // The Ticked row runs 111 to 142. The tick's points are set relative to its middle, 126.5.
  EXPECT_EQ(ticks[0]->points, (std::vector<Pt>{{113, 126.5f}, {118, 131.5f}, {127, 120.5f}}));
  EXPECT_EQ(ticks[0]->width, 2.0f);
  EXPECT_EQ(ticks[0]->colour, pal.text);
  const auto rings = shapes_of(painter, Shape::Kind::Ring);
  ASSERT_EQ(rings.size(), 2u);
  // The Chosen row's middle is 157.5 (142 to 173), and its ring is centred at x 120.
  EXPECT_EQ(rings[0]->points[0], (Pt{120, 157.5f}));
  EXPECT_EQ(rings[0]->radius, 8.0f);
  EXPECT_EQ(rings[0]->width, 1.6f);
  EXPECT_EQ(rings[1]->colour, pal.text_dim);
  const auto dots = shapes_of(painter, Shape::Kind::Circle);
  ASSERT_EQ(dots.size(), 1u);
  EXPECT_EQ(dots[0]->radius, 4.0f);
  // A disabled row's label is the dim text colour scaled by 0.55.
  EXPECT_EQ(text_shape(painter, "Other")->colour, scale_colour(pal.text_dim, 0.55f));
  // Separator: 10 in from each side, through the row's middle.
  bool separator = false;
  // The separator row runs 204 to 213. Its line is at the middle, 208.5, and inset 10 from each
  // column edge (100 to 350).
  for (const Shape* l : shapes_of(painter, Shape::Kind::Line))
    separator |= l->points == std::vector<Pt>{{110, 208.5f}, {340, 208.5f}};
  EXPECT_TRUE(separator);
  // Submenus: 40 in outside level 0; the open one highlighted with an
  // accent chevron, the disabled one faded.
  EXPECT_EQ(text_shape(painter, "Open")->points[0].x, 390.0f);
  // The open submenu's label starts at 390, which is 40 in from the second column's edge at 350.
  // Its fill starts 1 below the column's first row, at 52.
  EXPECT_EQ(fills[2]->rect.top, 53.0f);
  // The chevron sits near the column's right edge of 610. Its tip is at the row's middle, 67.5,
  // with the arms reaching 6 above and 6 below.
  EXPECT_EQ(ticks[1]->points, (std::vector<Pt>{{589, 61.5f}, {595, 67.5f}, {589, 73.5f}}));
  EXPECT_EQ(ticks[1]->colour, pal.accent);
  // The disabled submenu's chevron is dimmed by 0.5.
  EXPECT_EQ(ticks[2]->colour, scale_colour(pal.text_dim, 0.5f));
  EXPECT_EQ(text_shape(painter, "Bold")->face, FontFace::InterSemibold);
}

TEST_F(PaintedLevel, MenuBarLabelsStartCloserAndDisabledRowsIgnoreHover) {
  paint({0, MenuKind::MenuBar, 7, std::nullopt});  // the disabled submenu hovered
  // With the first look value 0 and the MenuBar kind, the submenu label starts 28 in rather than
  // 40.
  EXPECT_EQ(text_shape(painter, "Open")->points[0].x, 378.0f);
  // Row 7 is the disabled submenu, so hovering it adds no fill.
  EXPECT_EQ(shapes_of(painter, Shape::Kind::RoundedRect).size(), 1u);  // the panel only
  painter.shapes.clear();
  // Row 4 is the disabled choice "Other".
  paint({0, MenuKind::Context, 4, std::nullopt});  // the disabled choice hovered
  EXPECT_EQ(shapes_of(painter, Shape::Kind::RoundedRect).size(), 1u);
}

}  // namespace
}  // namespace korvane
