#include "menu/menu_layout.h"

#include <gtest/gtest.h>

#include "app/app_update.h"
#include "app_fixture_for_menus.h"
#include "menu/menu_builders.h"
#include "menu_test_support.h"
#include "ui/recording_painter.h"

namespace korvane {
namespace {

using testing::labels_of;

const korvane::testing::FixedMeasurer kMeasurer;

// The window at its smallest inner size, in GUI points.
MenuBounds smallest_window() {
  return menu_bounds(UiRect{0, 0, kMinWindowWidth / kGuiZoom, kMinWindowHeight / kGuiZoom});
}

// Level 0 of `list`, which must outlive the level (its columns view it).
MenuLevel lay_out(const MenuList& list, Pt anchor, const MenuBounds& b, MenuKind kind = MenuKind::MenuBar) {
  LevelColumns columns = split_menu_level(list, b.room);
  const LevelOrigin origin = root_origin(anchor, columns, b);
  return layout_menu_level(std::move(columns), origin, b, menu_min_width(kind, 0), kMeasurer);
}

TEST(MenuLayout, HeightsOfRows) {
  EXPECT_EQ(menu_height({}), 4.0f);
  MenuWindow w;
  const MenuList bar = build_menu_bar(w.app);
  EXPECT_EQ(level_height(split_menu_level(bar, 1000.0f)), 303.0f);
  const MenuList tools = build_tools_menu(w.doc(), 1.0f, 0);
  EXPECT_EQ(menu_entry_height(tools[0]), 643.0f);
  EXPECT_EQ(menu_height(tools), 647.0f);
}

TEST(MenuLayout, BoundsOfTheSmallestWindow) {
  const MenuBounds b = smallest_window();
  EXPECT_EQ(b.room, 428.15625f);
  EXPECT_EQ(b.top, 2.0f);
  EXPECT_EQ(b.bottom, 432.15625f);
  EXPECT_EQ(b.right_limit, b.right - 2.0f);
  EXPECT_EQ(menu_bounds(UiRect{0, 0, 500, 100}).room, 120.0f);
}

TEST(MenuLayout, ToolsIsOneLevelOfTwoColumns) {
  MenuWindow w;
  const MenuBounds tall = menu_bounds(UiRect{0, 0, 1475, 771});
  for (int flag : {0, 1}) {
    const MenuList tools = build_tools_menu(w.doc(), 1.0f, flag);
    const MenuLevel level = lay_out(tools, {10, 40}, tall, MenuKind::Tools);
    ASSERT_EQ(level.columns.columns.size(), 2u);
    EXPECT_EQ(level.columns.starts, (std::vector<size_t>{0, 0}));
    EXPECT_EQ(level.height, flag == 0 ? 645.0f : 493.0f);
    EXPECT_FALSE(level.scrolls);
    EXPECT_EQ(labels_of(level.columns.columns[1]).front(), flag == 0 ? "Takes" : "Channels");
  }
  // Taller than the smallest window: from the top limit, in a scroll area.
  const MenuList tools = build_tools_menu(w.doc(), 1.0f, 0);
  const MenuLevel small = lay_out(tools, {10, 40}, smallest_window(), MenuKind::Tools);
  EXPECT_TRUE(small.scrolls);
  EXPECT_EQ(small.rect.top, 2.0f);
  EXPECT_EQ(small.rect.height(), 428.15625f);
}

TEST(MenuLayout, TallListsSplitAtTheSmallestWindow) {
  MenuWindow w;
  const MenuBounds b = smallest_window();
  const MenuList bar = build_menu_bar(w.app);
  struct Case {
    const char* name;
    const MenuList& list;
    std::vector<size_t> rows;  // per column
    size_t second_start;
    const char* second_first;
    float height;
    bool scrolls;
  };
  const Case cases[] = {
      {"Regions, at its separator", bar[5].children, {11, 11}, 12, "Delete", 347.0f, false},
      {"View, before Misc", bar[7].children, {11, 9}, 11, "Misc", 338.0f, false},
      {"Display settings, by running height", bar[7].children[3].children, {15, 16}, 15, "4096 bands", 496.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LevelColumns cols = split_menu_level(c.list, b.room);
    ASSERT_EQ(cols.columns.size(), c.rows.size());
    for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(cols.columns[i].size(), c.rows[i]);
    EXPECT_EQ(cols.starts[1], c.second_start);
    EXPECT_EQ(cols.columns[1][0].label, c.second_first);
    EXPECT_EQ(level_height(cols), c.height);
    const MenuLevel level = lay_out(c.list, {100, 40}, b, MenuKind::Tools);
    EXPECT_EQ(level.scrolls, c.scrolls);
    if (c.scrolls) {
      EXPECT_EQ(level.rect.top, b.top);
    }
  }
  // A single tall entry never splits; a separator first never makes an
  // empty column.
  const MenuList one = {MenuEntry::item("x", "", CommandKind::New)};
  EXPECT_EQ(split_menu_level(one, 10.0f).columns.size(), 1u);
  MenuList sep_first(20, MenuEntry::item("x", "", CommandKind::New));
  sep_first.insert(sep_first.begin(), MenuEntry::separator());
  EXPECT_EQ(split_menu_level(sep_first, 630.0f).columns.size(), 1u);
  const LevelColumns cols = split_menu_level(sep_first, 400.0f);
  EXPECT_EQ(cols.columns.size(), 2u);  // no room at the separator: by running height
  EXPECT_EQ(cols.starts[1], 10u);
  EXPECT_EQ(cols.columns[0].front().kind, MenuEntry::Kind::Separator);
}

TEST(MenuLayout, PlacementAtTheEdges) {
  MenuWindow w;
  const MenuBounds b = smallest_window();
  OpenMenu m;
  m.entries = build_menu_bar(w.app);
  m.kind = MenuKind::MenuBar;

  // Room for its estimate: left edge at the anchor.
  m.anchor = {100, 40};
  EXPECT_EQ(layout_open_menu(m, b, kMeasurer)[0].rect, (UiRect{100, 40, 310, 343}));
  // anchor.x + E (250) past R2: its right edge on R2.
  m.anchor = {b.right_limit - 249, 40};
  EXPECT_EQ(layout_open_menu(m, b, kMeasurer)[0].rect.right, b.right_limit);
  // Near the bottom: moved up to stay 4 points above it.
  m.anchor = {100, 300};
  EXPECT_EQ(layout_open_menu(m, b, kMeasurer)[0].rect.bottom, b.bottom);

  // A submenu opens right of its row, one point over the column's edge...
  m.anchor = {100, 40};
  m.submenu_path = {8};  // Snap
  auto levels = layout_open_menu(m, menu_bounds(UiRect{0, 0, 1475, 771}), kMeasurer);
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_EQ(levels[1].rect.left, 309.0f);
  EXPECT_EQ(levels[1].rect.top, 40.0f + 2 + 6 * 31 + 2 * 9);
  // ... and left of its column when its estimate would pass R.
  m.anchor = {b.right_limit - 300, 40};
  m.submenu_path = {7};  // View: taller than the room, so its estimate doubles
  levels = layout_open_menu(m, b, kMeasurer);
  EXPECT_EQ(levels[1].rect.right, levels[0].rect.left + 1);

  // A stale path shows what it can.
  m.submenu_path = {7, 3, 0};
  EXPECT_EQ(layout_open_menu(m, b, kMeasurer).size(), 3u);
  m.submenu_path = {42};
  EXPECT_EQ(layout_open_menu(m, b, kMeasurer).size(), 1u);
  m.submenu_path = {2};  // a separator
  EXPECT_EQ(layout_open_menu(m, b, kMeasurer).size(), 1u);
}

TEST(MenuLayout, ChildFollowsTheParentsScroll) {
  const MenuList rows(30, MenuEntry::submenu("s", {}));
  MenuLevel parent;
  parent.columns.columns = {rows};
  parent.columns.starts = {0};
  parent.widths = {250};
  parent.rect = {0, 2, 250, 402};
  const MenuBounds b = menu_bounds(UiRect{0, 0, 2000, 410});
  const MenuList child = {MenuEntry::item("a", "", CommandKind::New)};
  EXPECT_EQ(child_origin(parent, 4, 0.0f, child, b).y, 2.0f + 2 + 4 * 31);
  EXPECT_EQ(child_origin(parent, 4, 100.0f, child, b).y, 2.0f + 2 + 4 * 31 - 100);
  EXPECT_EQ(child_origin(parent, 4, 200.0f, child, b).y, 2.0f);            // scrolled above the top
  EXPECT_EQ(child_origin(parent, 29, 0.0f, child, b).y, 402.0f - 31);      // below the shown part
  EXPECT_EQ(child_origin(parent, 29, 800.0f, child, b).y, 2.0f + 2 + 29 * 31 - 800);
}

TEST(MenuLayout, WidthsAreMeasured) {
  // Half the size per byte in the test measurer.
  const MenuList list = {MenuEntry::heading("ab"), MenuEntry::item("Twenty characters!!!", "Ctrl+Alt+Shift+V", CommandKind::New),
                         MenuEntry::submenu("s", {})};
  const LevelColumns cols = split_menu_level(list, 1000.0f);
  // 20 × 7 + 68 + 16 × 6 + 32 = 336.
  EXPECT_EQ(menu_column_widths(cols, 250.0f, kMeasurer), std::vector<float>{336.0f});
  const MenuList heading = {list[0]};
  EXPECT_EQ(menu_column_widths(split_menu_level(heading, 1000.0f), 210.0f, kMeasurer), std::vector<float>{210.0f});
  EXPECT_EQ(menu_min_width(MenuKind::Context, 0), 210.0f);
  EXPECT_EQ(menu_min_width(MenuKind::Context, 1), 250.0f);
  EXPECT_EQ(menu_min_width(MenuKind::Snap, 0), 250.0f);
  EXPECT_EQ(*menu_entry_estimate(list[1]), 8.6f * 20 + 40 + 7 * 16 + 60);
  EXPECT_FALSE(menu_entry_estimate(list[0]));
}

TEST(MenuLayout, HoverOpensAndClosesSubmenus) {
  struct Case {
    std::vector<size_t> path;
    std::optional<MenuHover> hover;
    std::vector<size_t> want;
  };
  const Case cases[] = {
      {{}, MenuHover{0, 3, true}, {3}},             // an enabled submenu opens
      {{3, 2}, MenuHover{0, 5, false}, {}},         // an outer row closes the deeper levels
      {{3, 2}, MenuHover{1, 4, true}, {3, 4}},      // a sibling replaces the open child
      {{3}, MenuHover{1, 2, false}, {3}},           // a row of the child keeps the child open
      {{3, 2}, std::nullopt, {3, 2}},               // nothing hovered changes nothing
      {{3}, MenuHover{0, 5, false}, {}},            // a disabled submenu opens nothing
  };
  for (const Case& c : cases) {
    std::vector<size_t> path = c.path;
    apply_menu_hover(path, c.hover);
    EXPECT_EQ(path, c.want);
  }
}

TEST(MenuLayout, CloseRules) {
  const std::vector<UiRect> rects = {{10, 10, 100, 100}, {99, 40, 200, 300}};
  const UiRect button{10, 0, 60, 8};
  const std::optional<Pt> none;
  struct Case {
    const char* name;
    MenuCloseInput in;
    UiRect anchor;
    bool closes;
  };
  const Case cases[] = {
      {"nothing", {false, none, false}, button, false},
      {"Escape", {true, none, false}, button, true},
      {"a press on a level", {false, Pt{150, 250}, false}, button, false},
      {"a press on a level's edge", {false, Pt{100, 100}, false}, button, false},
      {"a press outside", {false, Pt{300, 5}, false}, button, true},
      {"a press on the button", {false, Pt{20, 5}, false}, button, false},
      {"a press outside the context menu", {false, Pt{20, 5}, false}, UiRect::nothing(), true},
      {"a Plain item", {false, none, true}, button, true},
  };
  for (const Case& c : cases) EXPECT_EQ(menu_closes(c.in, rects, c.anchor), c.closes) << c.name;
}

}  // namespace
}  // namespace korvane
