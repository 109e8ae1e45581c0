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

// The File button's menu with the submenus at `path` open, and its levels,
// which view its entries: made in place and kept together.
class FileButtonMenu {
 public:
  FileButtonMenu(const Geometry& g, const TextMeasurer& m, UiRect file_button, std::vector<size_t> path)
      : menu_{build_menu_bar(app_), std::move(path), {}, {file_button.left, file_button.bottom + 4.0f},
              MenuKind::MenuBar},
        levels_(layout_open_menu(menu_, menu_bounds(UiRect{0, 0, g.w / kGuiZoom, g.h / kGuiZoom}), m)) {}
  FileButtonMenu(const FileButtonMenu&) = delete;
  FileButtonMenu& operator=(const FileButtonMenu&) = delete;
  const MenuList& entries() const { return menu_.entries; }
  const MenuLevel& level(size_t n) const { return levels_.at(n); }

 private:
  AppState app_;
  OpenMenu menu_;
  std::vector<MenuLevel> levels_;
};

// A point 40 points into row `index` of a level, at its height's middle.
inline Pt menu_row_point(const MenuLevel& level, size_t index) {
  const size_t column = column_of(level.columns, index);
  float left = level.rect.left;
  for (size_t c = 0; c < column; ++c) left += level.widths[c];
  return Pt{left + 40.0f, level.rect.top + row_offset(level.columns, index) + kMenuItemHeight / 2};
}

}  // namespace korvane::window_test
