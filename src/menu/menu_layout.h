#pragma once
// Laying out the levels of an open popup menu: row heights, the split of a
// tall list into two columns, width estimates for placement, measured
// column widths, where each level and each submenu goes, and the hover and
// close rules. Pure functions in GUI points; the ImGui glue in
// menu/imgui draws and runs them.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "app/menu_types.h"
#include "ui/painter.h"

namespace korvane {

inline constexpr float kMenuItemHeight = 31.0f;  // Item and Submenu rows
inline constexpr float kMenuHeadingHeight = 28.0f;
inline constexpr float kMenuSeparatorHeight = 9.0f;

// The row height of one entry (a Columns entry: its tallest column).
float menu_entry_height(const MenuEntry& entry);
// The sum of the row heights plus 4; an empty list gives 4.
float menu_height(std::span<const MenuEntry> entries);

// The window's limits for menus, from its content rectangle in GUI points
// (each edge rounded to 1/32 point).
struct MenuBounds {
  float top = 0.0f;          // T: top + 2
  float bottom = 0.0f;       // B: bottom - 4
  float right = 0.0f;        // R: the right edge
  float right_limit = 0.0f;  // R2: right - 2
  float room = 120.0f;       // the tallest level shown without scrolling
};
MenuBounds menu_bounds(UiRect content);

// A column: a run of entries of the level's list (or one column of its
// Columns entry), viewed where the list lives for the frame.
using MenuColumn = std::span<const MenuEntry>;

// A level's entries as one or two columns; `starts` holds the flat index
// (in the level's list) of each column's first entry. The columns view the
// list they were split from, which must outlive them.
struct LevelColumns {
  std::vector<MenuColumn> columns;
  std::vector<size_t> starts;
};
// One Columns entry gives its columns; any other list is one column, split
// in two when it is taller than `room`: at the separator or heading that
// makes the taller column lowest, or by running height.
LevelColumns split_menu_level(const MenuList& entries, float room);

// H: the tallest column's menu height + 2 (2 with no columns).
float level_height(const LevelColumns& level);

// The byte-count estimate of one entry's width (Items and Submenus only).
std::optional<float> menu_entry_estimate(const MenuEntry& entry);
// E: for each column the larger of 250 and its entries' estimates, added up.
float level_estimate(const LevelColumns& level);
// The estimate of a submenu's list before it is split.
float child_estimate(const MenuList& child, float room);

// Measured column widths (whole points), none below `min_width`.
std::vector<float> menu_column_widths(const LevelColumns& level, float min_width, const TextMeasurer& measurer);
// 210 for level 0 of the menu bar and the context menu, else 250.
float menu_min_width(MenuKind kind, size_t level);

// Where a level goes: its left-top corner at (x, y), or its right-top
// corner when `from_right`.
struct LevelOrigin {
  float x = 0.0f;
  float y = 0.0f;
  bool from_right = false;
};

// One laid out level.
struct MenuLevel {
  LevelColumns columns;
  std::vector<float> widths;
  float width = 0.0f;   // W
  float height = 0.0f;  // H, the full height of the rows
  bool scrolls = false;  // H > room: placed at the top limit, shown `room` high
  UiRect rect;           // where it is painted
};

// Level 0 at the anchor: right-aligned at R2 when anchor.x + E passes R2.
LevelOrigin root_origin(Pt anchor, const LevelColumns& level, const MenuBounds& bounds);
// Sizes and places a level from its origin, moving it up to stay above the
// bottom limit (never above the top limit).
MenuLevel layout_menu_level(LevelColumns columns, LevelOrigin origin, const MenuBounds& bounds, float min_width,
                            const TextMeasurer& measurer);
// Where the open submenu at flat index `child` of `parent` goes: right of
// its column, level with its row (less the parent's scroll), or left of
// the column when its estimate would pass the right edge.
LevelOrigin child_origin(const MenuLevel& parent, size_t child, float parent_scroll, const MenuList& child_list,
                         const MenuBounds& bounds);
// The column holding flat index `index`, and the row's top offset from the
// level's top (2 + the heights above it in its column).
size_t column_of(const LevelColumns& level, size_t index);
float row_offset(const LevelColumns& level, size_t index);

// The list shown at `level`, following the path from the entries; null
// when the path does not lead there (an index out of range or not a
// Submenu).
const MenuList* menu_level_list(const MenuList& entries, std::span<const size_t> path, size_t level);

// Every level of an open menu, each level unscrolled; the glue does the
// same level by level with its scroll areas.
std::vector<MenuLevel> layout_open_menu(const OpenMenu& menu, const MenuBounds& bounds, const TextMeasurer& measurer);

// The row under the pointer in this frame.
struct MenuHover {
  size_t level = 0;
  size_t index = 0;            // flat index in the level's list
  bool opens_submenu = false;  // an enabled Submenu row
};
// Hovering a row of level L closes the levels below it; an enabled Submenu
// row opens its own.
void apply_menu_hover(std::vector<size_t>& path, const std::optional<MenuHover>& hover);

// This frame's input as the close rules read it.
struct MenuCloseInput {
  bool escape = false;              // a press of Escape
  std::optional<Pt> primary_press;  // a primary-button press where the pointer position is known
  bool item_chosen = false;         // a Plain item was activated
};
bool menu_closes(const MenuCloseInput& in, std::span<const UiRect> level_rects, const UiRect& anchor);

}  // namespace korvane
