/*
 * Paints one laid-out menu level. menu_rows turns a MenuLevel and its scroll offset into one
 * rectangle per entry, column by column, each row keeping its flat index. paint_menu_level draws
 * the panel, the column dividers and each visible row by its kind, highlighting from LevelLook's
 * hovered row and open child. Rows hold pointers into the level's column spans, so the entry lists
 * must outlive them, and the rows must come from the same level that is painted.
 */
#include "menu/menu_paint.h"

#include "project/utf8_text.h"

namespace korvane {

namespace {

using Kind = MenuEntry::Kind;

constexpr ShadowStyle kMenuShadow{{0.0f, 8.0f}, 24.0f, 0.0f, {0, 0, 0, 110}};
constexpr float kPanelRadius = 12.0f;

// Text vertically centred on `cy`. A line's height does not depend on its
// text, so the empty text measures it.
void centred_text(Painter& p, float x, float cy, std::string_view s, float size, FontFace face, Rgba c) {
  const float height = p.measurer().measure("", size, face).y;
  p.text({x, cy - height * 0.5f}, s, size, face, c);
}

// Inset 5 points on each side and 1 point top and bottom, with corners of radius 7.
void paint_hover(Painter& p, const UiRect& row, const ThemePalette& pal) {
  p.fill_rounded_rect({row.left + 5.0f, row.top + 1.0f, row.right - 5.0f, row.bottom - 1.0f}, 7.0f,
                      menu_hover_fill(pal));
}

// Labels start at left + 40, which leaves the gutter whose check mark is centred at left + 20;
// entry_width reserves the same 40. Disabled rows dim their label to 55% of text_dim and get no
// hover fill, and an enabled hovered row draws its mark in the accent colour. Shortcuts are
// right-aligned 18 points from the row's right edge.
void paint_item(Painter& p, const MenuEntry& e, const UiRect& row, bool hovered, const ThemePalette& pal) {
  const float cy = (row.top + row.bottom) * 0.5f;
  const Rgba label = e.enabled ? pal.text : scale_colour(pal.text_dim, 0.55f);
  const Rgba mark = !e.enabled ? scale_colour(pal.text_dim, 0.5f) : hovered ? pal.accent : pal.text;
  if (e.enabled && hovered) paint_hover(p, row, pal);
  centred_text(p, row.left + 40.0f, cy, e.label, 14.0f, e.bold ? FontFace::InterSemibold : FontFace::Inter, label);
  if (!e.shortcut.empty()) {
    const Pt extent = p.measurer().measure(e.shortcut, 12.0f, FontFace::Inter);
    p.text({row.right - 18.0f - extent.x, cy - extent.y * 0.5f}, e.shortcut, 12.0f, FontFace::Inter,
           e.enabled ? pal.text_dim : scale_colour(pal.text_dim, 0.5f));
  }
  const Pt centre{row.left + 20.0f, cy};
  // An unchecked Checkbox draws nothing. A Choice always draws its ring and adds the filled dot
  // only when checked.
  if (e.check == CheckKind::Checkbox && e.checked) {
    const Pt tick[] = {{row.left + 13.0f, cy}, {row.left + 18.0f, cy + 5.0f}, {row.left + 27.0f, cy - 6.0f}};
    p.polyline(tick, 2.0f, mark);
  } else if (e.check == CheckKind::Choice) {
    p.circle(centre, 8.0f, 1.6f, e.checked ? mark : pal.text_dim);
    if (e.checked) p.fill_circle(centre, 4.0f, mark);
  }
}

// label_x is passed in because level 0 of the menu bar and the context menu uses 28 instead of the
// 40-point gutter. The chevron spans 15 to 21 points from the row's right edge.
void paint_submenu(Painter& p, const MenuEntry& e, const UiRect& row, bool highlighted, float label_x,
                   const ThemePalette& pal) {
  const float cy = (row.top + row.bottom) * 0.5f;
  if (highlighted) paint_hover(p, row, pal);
  centred_text(p, label_x, cy, e.label, 14.0f, FontFace::Inter, e.enabled ? pal.text : scale_colour(pal.text_dim, 0.55f));
  const Rgba chevron = !e.enabled ? scale_colour(pal.text_dim, 0.5f) : highlighted ? pal.accent : pal.text_dim;
  const Pt points[] = {{row.right - 21.0f, cy - 6.0f}, {row.right - 15.0f, cy}, {row.right - 21.0f, cy + 6.0f}};
  p.polyline(points, 1.5f, chevron);
}

}  // namespace

Rgba menu_hover_fill(const ThemePalette& pal) { return blend_colours(pal.control, 0.91f, pal.text, 0.09f); }

// Each column starts at top + 2 - scroll, the same padding row_offset uses, and its rows get the
// flat index starts[c] + r. A column with no width recorded gets width 0.
std::vector<MenuRow> menu_rows(const MenuLevel& level, float scroll) {
  std::vector<MenuRow> rows;
  float left = level.rect.left;
  for (size_t c = 0; c < level.columns.columns.size(); ++c) {
    const float width = c < level.widths.size() ? level.widths[c] : 0.0f;
    float y = level.rect.top + 2.0f - scroll;
    const MenuColumn column = level.columns.columns[c];
    for (size_t r = 0; r < column.size(); ++r) {
      const float h = menu_entry_height(column[r]);
      rows.push_back({c, level.columns.starts[c] + r, &column[r], {left, y, left + width, y + h}});
      y += h;
    }
    left += width;
  }
  return rows;
}

void paint_menu_level(Painter& p, const MenuLevel& level, const std::vector<MenuRow>& rows, const ThemePalette& pal,
                      const LevelLook& look) {
  const UiRect& r = level.rect;
  p.shadow(r, kPanelRadius, kMenuShadow);
  p.fill_rounded_rect(r, kPanelRadius, pal.control);
  ClipScope clip(p, r);
  float x = r.left;
  // Draws one divider between each pair of adjacent columns, so n columns get n - 1 lines.
  for (size_t c = 0; c + 1 < level.widths.size(); ++c) {
    x += level.widths[c];
    p.line({x, r.top}, {x, r.bottom}, 1.0f, pal.border);
  }
  // The same case that gives menu_min_width its 210.
  const bool bar_like = look.level == 0 && (look.kind == MenuKind::MenuBar || look.kind == MenuKind::Context);
  for (size_t i = 0; i < rows.size(); ++i) {
    const MenuRow& row = rows[i];
    // Skips only rows wholly outside the panel; rows that are partly visible are drawn and cut by
    // the clip.
    if (row.rect.bottom < r.top || row.rect.top > r.bottom) continue;  // scrolled out of sight
    const MenuEntry& e = *row.entry;
    // hovered_row is a position in rows, while open_child is compared below with the flat index.
    const bool hovered = look.hovered_row == i;
    const float cy = (row.rect.top + row.rect.bottom) * 0.5f;
    switch (e.kind) {
      case Kind::Item: paint_item(p, e, row.rect, hovered, pal); break;
      case Kind::Heading:
        // Headings are upper-cased at 11 points and set 3 points below the row's centre.
        centred_text(p, row.rect.left + 14.0f, cy + 3.0f, utf8_upper(e.label), 11.0f, FontFace::Inter, pal.text_dim);
        break;
      case Kind::Separator:
        p.line({row.rect.left + 10.0f, cy}, {row.rect.right - 10.0f, cy}, 1.0f, pal.border);
        break;
      case Kind::Submenu: {
        const bool highlighted = e.enabled && (hovered || look.open_child == row.index);
        paint_submenu(p, e, row.rect, highlighted, row.rect.left + (bar_like ? 28.0f : 40.0f), pal);
        break;
      }
      case Kind::Columns: break;  // inside a longer list it only takes its height
    }
  }
}

}  // namespace korvane
