#pragma once
// Where the menu the toolbar's File button opens shows its rows, in GUI
// points, laid out as the window lays it out for its size, for the window
// tests that click through it.
#include <vector>

#include "app/app_state.h"
#include "integration/window_harness.h"
#include "menu/menu_builders.h"
#include "menu/menu_layout.h"

namespace korvane::window_test {

// The levels of the File button's menu with the submenus at `path` open.
inline std::vector<MenuLevel> file_button_menu(const Geometry& g, const TextMeasurer& m, UiRect file_button,
                                               std::vector<size_t> path) {
  AppState app;
  const MenuBounds bounds = menu_bounds(UiRect{0, 0, g.w / kGuiZoom, g.h / kGuiZoom});
  OpenMenu menu{build_menu_bar(app), std::move(path), {}, {file_button.left, file_button.bottom + 4.0f},
                MenuKind::MenuBar};
  return layout_open_menu(menu, bounds, m);
}

// A point 40 points into row `index` of a level, at its height's middle.
inline Pt menu_row_point(const MenuLevel& level, size_t index) {
  const size_t column = column_of(level.columns, index);
  float left = level.rect.left;
  for (size_t c = 0; c < column; ++c) left += level.widths[c];
  return Pt{left + 40.0f, level.rect.top + row_offset(level.columns, index) + kMenuItemHeight / 2};
}

}  // namespace korvane::window_test
