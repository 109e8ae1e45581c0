#pragma once
// Painting one level of a popup menu: the shadowed panel, its columns and
// its rows (items with their marks and shortcuts, headings, separators,
// submenu rows with their chevrons). Pure: everything goes through the
// Painter, so tests read what a level paints.
#include <optional>
#include <vector>

#include "menu/menu_layout.h"
#include "ui/painter.h"
#include "ui/theme_palette.h"

namespace korvane {

// One row of a laid out level, where it is painted with the level's
// scroll offset.
struct MenuRow {
  size_t column = 0;
  size_t index = 0;  // flat index in the level's list: the column's start + the row
  const MenuEntry* entry = nullptr;
  UiRect rect;
};
std::vector<MenuRow> menu_rows(const MenuLevel& level, float scroll);

// What the level shows besides its entries.
struct LevelLook {
  size_t level = 0;
  MenuKind kind = MenuKind::MenuBar;
  std::optional<size_t> hovered_row;  // position in menu_rows
  std::optional<size_t> open_child;   // flat index of the submenu whose level is open
};

void paint_menu_level(Painter& p, const MenuLevel& level, const std::vector<MenuRow>& rows, const ThemePalette& pal,
                      const LevelLook& look);

// The fill of a hovered row: 0.91 × control + 0.09 × text.
Rgba menu_hover_fill(const ThemePalette& pal);

}  // namespace korvane
