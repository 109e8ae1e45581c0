/*
 * Computes the geometry of an open popup menu in GUI points: row heights, the split of a tall list
 * into columns, byte-count width estimates used to choose a side, and measured widths that size
 * each level. layout_open_menu chains these steps: it splits and places the root at the anchor,
 * then follows each step of submenu_path to that submenu's list and places it beside its parent
 * row. LevelColumns only views the entry lists through spans, so the OpenMenu entries must outlive
 * every level built from them. apply_menu_hover and menu_closes then update the open path and
 * decide when the menu goes away.
 */
#include "menu/menu_layout.h"

#include <algorithm>
#include <cmath>

#include "project/utf8_text.h"

namespace korvane {

namespace {

using Kind = MenuEntry::Kind;

// Rounds to the nearest 1/32 point; for example 10.01 * 32 = 320.32 rounds to 320, which gives
// 10.0.
float to_32nds(float v) { return std::round(v * 32.0f) / 32.0f; }

// Includes menu_height's padding of 4, so each candidate column is costed with its own padding;
// needs begin <= end <= list size.
float range_height(const MenuList& list, size_t begin, size_t end) {
  return menu_height(std::span<const MenuEntry>(list).subspan(begin, end - begin));
}

LevelColumns one_column(const MenuList& list) {
  LevelColumns out;
  out.columns.push_back(list);
  out.starts.push_back(0);
  return out;
}

// The first column is [0, first_end) and the second is [second_begin, n); a separator between the
// two, at first_end, is in neither column. starts records second_begin so that flat indices map
// back to the list.
LevelColumns two_columns(const MenuList& list, size_t first_end, size_t second_begin) {
  LevelColumns out;
  const std::span<const MenuEntry> all(list);
  out.columns.push_back(all.first(first_end));
  out.columns.push_back(all.subspan(second_begin));
  out.starts = {0, second_begin};
  return out;
}

// Split before the entry where the running height first passes half the
// list's height, at the latest before the last entry; 0 means no split.
size_t running_height_split(const MenuList& list) {
  // h starts at 2, the top padding that row_offset also uses. Example: four items of 31 give
  // menu_height 128 and half 64; i=0 makes 33, i=1 makes 64 (not > 64), i=2 passes, so it returns
  // 2 and the columns are two and two. With two items, half is 33 and the i == n-2 check returns
  // 1. The last entry always stays in the second column, and lists of 0 or 1 entries give 0.
  const size_t n = list.size();
  const float half = menu_height(list) * 0.5f;
  float h = 2.0f;
  for (size_t i = 0; i + 1 < n; ++i) {
    const float row = menu_entry_height(list[i]);
    if (h + row > half) return i;
    h += row;
    if (i == n - 2) return n - 1;
  }
  return 0;
}

// The floor is 250; separators, headings and Columns entries have no estimate and add nothing.
float column_estimate(MenuColumn column) {
  float e = 250.0f;
  for (const MenuEntry& entry : column)
    if (auto est = menu_entry_estimate(entry)) e = std::max(e, *est);
  return e;
}

// The paddings follow the painter: a 40-point check gutter before labels, 56 more for a submenu's
// chevron, 28 after an item's label, and a shortcut's width plus 32. Separators and Columns return
// 0, so they never widen a column past its minimum.
float entry_width(const MenuEntry& e, const TextMeasurer& m) {
  switch (e.kind) {
    case Kind::Heading: return m.measure(utf8_upper(e.label), 11.0f, FontFace::Inter).x + 32.0f;
    case Kind::Submenu: return m.measure(e.label, 14.0f, FontFace::InterSemibold).x + 40.0f + 56.0f;
    case Kind::Item: {
      float w = m.measure(e.label, 14.0f, FontFace::InterSemibold).x + 40.0f + 28.0f;
      if (!e.shortcut.empty()) w += m.measure(e.shortcut, 12.0f, FontFace::Inter).x + 32.0f;
      return w;
    }
    case Kind::Separator:
    case Kind::Columns: break;
  }
  return 0.0f;
}

}  // namespace

// A Columns entry is as tall as its tallest column, and that height already includes the column's
// own padding of 4.
float menu_entry_height(const MenuEntry& entry) {
  switch (entry.kind) {
    case Kind::Item:
    case Kind::Submenu: return kMenuItemHeight;
    case Kind::Heading: return kMenuHeadingHeight;
    case Kind::Separator: return kMenuSeparatorHeight;
    case Kind::Columns: {
      float tallest = 0.0f;
      for (const MenuList& column : entry.columns) tallest = std::max(tallest, menu_height(column));
      return tallest;
    }
  }
  return 0.0f;
}

// Example: an item plus a separator gives 31 + 9 + 4 = 44.
float menu_height(std::span<const MenuEntry> entries) {
  float h = 0.0f;
  for (const MenuEntry& e : entries) h += menu_entry_height(e);
  return h + 4.0f;
}

// room is 2 less than the distance between the top limit (top + 2) and the bottom limit (bottom -
// 4), which matches level_height's extra 2. It is never below 120, even in a short window.
MenuBounds menu_bounds(UiRect content) {
  const float top = to_32nds(content.top), bottom = to_32nds(content.bottom), right = to_32nds(content.right);
  return {top + 2.0f, bottom - 4.0f, right, right - 2.0f, std::max(bottom - top - 8.0f, 120.0f)};
}

// A list made of one Columns entry always keeps its own columns, whatever the room, and each
// column's start is 0.
LevelColumns split_menu_level(const MenuList& entries, float room) {
  if (entries.size() == 1 && entries[0].kind == Kind::Columns) {
    LevelColumns out;
    for (const MenuList& column : entries[0].columns) {
      out.columns.push_back(column);
      out.starts.push_back(0);
    }
    return out;
  }
  const size_t n = entries.size();
  if (menu_height(entries) <= room) return one_column(entries);

  // The separator or heading that makes the taller column lowest; the
  // earliest among equals.
  struct Candidate {
    float cost;
    size_t first_end, second_begin;
  };
  std::optional<Candidate> best;
  // A split point d qualifies when entry d-1 is a separator (the first column ends before it and
  // the separator is dropped) or when entry d is a heading (it heads the second column). Example,
  // with items A, B and C: [A, sep, B, C] at d=2 costs max(35, 66) = 66.
  for (size_t d = 1; d < n; ++d) {
    size_t first_end = 0;
    if (entries[d - 1].kind == Kind::Separator)
      first_end = d - 1;
    else if (entries[d].kind == Kind::Heading)
      first_end = d;
    else
      continue;
    const float cost = std::max(range_height(entries, 0, first_end), range_height(entries, d, n));
    // Strict < keeps the earliest of equal costs.
    if (!best || cost < best->cost) best = Candidate{cost, first_end, d};
  }
  // The best split is used only if its taller column fits. A first_end of 0 comes from a separator
  // at index 0 and would leave the first column empty, so the list stays whole.
  if (best && best->cost <= room) {
    if (best->first_end == 0) return one_column(entries);
    return two_columns(entries, best->first_end, best->second_begin);
  }
  // The fallback ignores separators and headings and splits by running height; a lone entry never
  // splits.
  const size_t at = n == 1 ? 0 : running_height_split(entries);
  if (at == 0) return one_column(entries);
  return two_columns(entries, at, at);
}

float level_height(const LevelColumns& level) {
  float tallest = 0.0f;
  for (MenuColumn column : level.columns) tallest = std::max(tallest, menu_height(column));
  return tallest + 2.0f;
}

// Counts bytes, not characters, so multi-byte UTF-8 labels estimate wider. Example: "Copy" with
// "Ctrl+C" gives 34.4 + 40 + 42 + 60 = 176.4, which column_estimate raises to 250.
std::optional<float> menu_entry_estimate(const MenuEntry& e) {
  const auto bytes = [](const std::string& s) { return static_cast<float>(s.size()); };
  if (e.kind == Kind::Item) return 8.6f * bytes(e.label) + 40.0f + 7.0f * bytes(e.shortcut) + 60.0f;
  if (e.kind == Kind::Submenu) return 8.6f * bytes(e.label) + 40.0f + 56.0f;
  return std::nullopt;
}

float level_estimate(const LevelColumns& level) {
  float e = 0.0f;
  for (MenuColumn column : level.columns) e += column_estimate(column);
  return e;
}

// The list is not yet split here. If it is taller than room, two columns of equal estimate are
// assumed and the estimate is doubled; a lone Columns entry adds up its columns.
float child_estimate(const MenuList& child, float room) {
  if (child.size() == 1 && child[0].kind == Kind::Columns) {
    float e = 0.0f;
    for (const MenuList& column : child[0].columns) e += column_estimate(column);
    return e;
  }
  const float e = column_estimate(child);
  return menu_height(child) > room ? 2.0f * e : e;
}

std::vector<float> menu_column_widths(const LevelColumns& level, float min_width, const TextMeasurer& measurer) {
  std::vector<float> widths;
  widths.reserve(level.columns.size());
  for (MenuColumn column : level.columns) {
    float w = min_width;
    for (const MenuEntry& e : column) w = std::max(w, entry_width(e, measurer));
    widths.push_back(std::ceil(w));
  }
  return widths;
}

float menu_min_width(MenuKind kind, size_t level) {
  return level == 0 && (kind == MenuKind::MenuBar || kind == MenuKind::Context) ? 210.0f : 250.0f;
}

// Measured widths are not known yet, so the estimate decides the side; when right-aligned, the
// level's right edge sits at right_limit.
LevelOrigin root_origin(Pt anchor, const LevelColumns& level, const MenuBounds& bounds) {
  if (anchor.x + level_estimate(level) > bounds.right_limit) return {bounds.right_limit, anchor.y, true};
  return {anchor.x, anchor.y, false};
}

// A level that fits keeps its origin y, unless its bottom would pass the bottom limit. Example:
// bottom limit 700, height 200 and origin y 600 give y 500, but never above the top limit. A
// taller level is pinned to the top limit and shown room high, and it scrolls.
MenuLevel layout_menu_level(LevelColumns columns, LevelOrigin origin, const MenuBounds& bounds, float min_width,
                            const TextMeasurer& measurer) {
  MenuLevel level;
  level.columns = std::move(columns);
  level.height = level_height(level.columns);
  level.widths = menu_column_widths(level.columns, min_width, measurer);
  for (float w : level.widths) level.width += w;
  float y = origin.y, shown = level.height;
  if (level.height <= bounds.room) {
    if (y + level.height > bounds.bottom) y = std::max(bounds.bottom - level.height, bounds.top);
  } else {
    y = bounds.top;
    shown = bounds.room;
    level.scrolls = true;
  }
  const float left = origin.from_right ? origin.x - level.width : origin.x;
  level.rect = {left, y, left + level.width, y + shown};
  return level;
}

// Returns the last column whose start is <= index, which relies on starts being ascending; an
// empty starts gives 0.
size_t column_of(const LevelColumns& level, size_t index) {
  size_t k = 0;
  for (size_t i = 0; i < level.starts.size(); ++i)
    if (level.starts[i] <= index) k = i;
  return k;
}

// Example: index 2 in a column [item, separator, submenu] that starts at 0 gives 2 + 31 + 9 = 42.
// The row count is capped at the column's size, and a missing column gives the bare padding of 2.
float row_offset(const LevelColumns& level, size_t index) {
  const size_t k = column_of(level, index);
  if (k >= level.columns.size()) return 2.0f;
  const MenuColumn column = level.columns[k];
  const size_t rows = std::min(index - level.starts[k], column.size());
  float h = 2.0f;
  for (size_t i = 0; i < rows; ++i) h += menu_entry_height(column[i]);
  return h;
}

// The child is placed 1 point inside the right edge of the parent's column, so the two overlap.
// Its y is the row top less the parent's scroll, held no lower than one item height above the
// parent's bottom and no higher than its top. When the estimate passes bounds.right, the child is
// right-aligned 1 point inside the column's left edge instead.
LevelOrigin child_origin(const MenuLevel& parent, size_t child, float parent_scroll, const MenuList& child_list,
                         const MenuBounds& bounds) {
  const size_t k = column_of(parent.columns, child);
  float x_col = parent.rect.left;
  for (size_t i = 0; i < k && i < parent.widths.size(); ++i) x_col += parent.widths[i];
  const float width = k < parent.widths.size() ? parent.widths[k] : 0.0f;
  const float row_top = parent.rect.top + row_offset(parent.columns, child);
  const float top = parent.rect.top;
  const float y = std::min(std::max(parent.rect.bottom - kMenuItemHeight, top), std::max(top, row_top - parent_scroll));
  const float x = x_col + width - 1.0f;
  if (x + child_estimate(child_list, bounds.room) > bounds.right) return {x_col + 1.0f, y, true};
  return {x, y, false};
}

// Level 0 is the entries themselves. Each step must land on a Submenu within range; otherwise the
// result is null.
const MenuList* menu_level_list(const MenuList& entries, std::span<const size_t> path, size_t level) {
  if (path.size() < level) return nullptr;
  const MenuList* list = &entries;
  for (size_t i = 0; i < level; ++i) {
    const size_t index = path[i];
    if (index >= list->size() || (*list)[index].kind != Kind::Submenu) return nullptr;
    list = &(*list)[index].children;
  }
  return list;
}

// Every level is placed as if unscrolled. The loop stops at the first path step that leads
// nowhere, so a path left over after the entries change just shows fewer levels.
std::vector<MenuLevel> layout_open_menu(const OpenMenu& menu, const MenuBounds& bounds, const TextMeasurer& measurer) {
  std::vector<MenuLevel> levels;
  LevelColumns root = split_menu_level(menu.entries, bounds.room);
  const LevelOrigin origin = root_origin(menu.anchor, root, bounds);
  levels.push_back(layout_menu_level(std::move(root), origin, bounds, menu_min_width(menu.kind, 0), measurer));
  for (size_t level = 1; level <= menu.submenu_path.size(); ++level) {
    const MenuList* list = menu_level_list(menu.entries, menu.submenu_path, level);
    if (!list) break;
    const LevelOrigin at = child_origin(levels.back(), menu.submenu_path[level - 1], 0.0f, *list, bounds);
    levels.push_back(layout_menu_level(split_menu_level(*list, bounds.room), at, bounds,
                                       menu_min_width(menu.kind, level), measurer));
  }
  return levels;
}

// Without hover the path is kept, so moving the pointer off the menu leaves its submenus open.
// Example: path [3,1] with a non-submenu row hovered at level 1 becomes [3]; with an enabled
// Submenu row 4 hovered there it becomes [3,4].
void apply_menu_hover(std::vector<size_t>& path, const std::optional<MenuHover>& hover) {
  if (!hover) return;
  if (path.size() > hover->level) path.resize(hover->level);
  if (hover->opens_submenu) path.push_back(hover->index);
}

// Escape closes first. A press closes the menu only when it lands outside every level's rectangle
// and outside the anchor rectangle; a press inside the anchor does not close it here.
bool menu_closes(const MenuCloseInput& in, std::span<const UiRect> level_rects, const UiRect& anchor) {
  if (in.escape) return true;
  if (in.primary_press) {
    const Pt p = *in.primary_press;
    const bool on_menu = std::any_of(level_rects.begin(), level_rects.end(), [&](const UiRect& r) { return r.contains(p); });
    if (!on_menu && !anchor.contains(p)) return true;
  }
  return in.item_chosen;
}

}  // namespace korvane
