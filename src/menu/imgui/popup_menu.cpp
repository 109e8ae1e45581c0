/*
 * Draws the open popup menu each frame as one ImGui window per open level. show_open_menu takes
 * the menu out of the window state and rebuilds its entries. It then lays out level 0 and one more
 * level for each step of the submenu path. draw_popup_menu paints each level, hit-tests the
 * pointer against the rows, and gathers hover, scrolling and a chosen Plain item into a
 * FrameReport. The hover then updates the submenu path, and the menu goes back into the window
 * state unless the close rules end it.
 */
#include "menu/imgui/popup_menu.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <string>

#include "menu/menu_builders.h"
#include "menu/menu_paint.h"
#include "ui/imgui/imgui_painter.h"
#include "ui/theme_palette.h"

namespace korvane {

namespace {

// What the levels of one frame report back.
struct FrameReport {
  // Set by a level whose interactive row is under the pointer; a later level in the same frame
  // overwrites it.
  std::optional<MenuHover> hover;
  bool close = false;
  bool scrolled = false;
};

// The window of a level is named after the submenus leading to it, so that
// each list keeps its own scroll position.
std::string level_window_id(MenuKind kind, std::span<const size_t> path, size_t level) {
  // For example, a kind whose value is 1 with path {2, 5} gives "##korvane_menu_1" at level 0 and
  // "##korvane_menu_1_2_5" at level 2. The "##" keeps ImGui from showing the id as a label.
  std::string id = "##korvane_menu_" + std::to_string(static_cast<int>(kind));
  for (size_t i = 0; i < level && i < path.size(); ++i) id += "_" + std::to_string(path[i]);
  return id;
}

// Paints one level and reports hover and activation; returns its scroll
// offset in GUI points.
float draw_popup_menu(const MenuLevel& level, const std::string& id, LevelLook look, const ThemePalette& pal,
                      float zoom, CommandQueue& commands, FrameReport& report, const LevelPainter& painter_for) {
  const UiRect& r = level.rect;
  ImGui::SetNextWindowPos(ImVec2(r.left * zoom, r.top * zoom));
  ImGui::SetNextWindowSize(ImVec2(r.width() * zoom, r.height() * zoom));
  // Content taller than the window gives a scrolling level its ImGui scroll range.
  if (level.scrolls) ImGui::SetNextWindowContentSize(ImVec2(r.width() * zoom, level.height * zoom));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
  // NoScrollWithMouse hands the wheel to the code below, which scrolls by its own step.
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                      ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoBackground |
                                      ImGuiWindowFlags_NoScrollWithMouse;
  ImGui::Begin(id.c_str(), nullptr, kFlags);
  // Each later, deeper level is raised after its parent, so it ends up on top.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());

  const ImGuiIO& io = ImGui::GetIO();
  float scroll = 0.0f;
  if (level.scrolls) {
    // Read before the wheel is applied, so this frame's rows use the old offset. The new offset
    // shows next frame, and `scrolled` asks for that frame.
    scroll = ImGui::GetScrollY() / zoom;
    if (io.MouseWheel != 0.0f && ImGui::IsWindowHovered()) {
      ImGui::SetScrollY(ImGui::GetScrollY() - io.MouseWheel * kPointsPerWheelNotch * zoom);
      report.scrolled = true;
    }
  }

  // One interactive area over the level; the row under the pointer is
  // found from the layout. A click counts on the row where it was pressed.
  const std::vector<MenuRow> rows = menu_rows(level, scroll);
  ImGui::SetCursorScreenPos(ImVec2(r.left * zoom, r.top * zoom));
  // True on a release over the button after a press on it. IsItemActive below keeps tracking the
  // pointer while the button is held.
  const bool released = ImGui::InvisibleButton("level", ImVec2(r.width() * zoom, r.height() * zoom));
  std::optional<size_t> under;
  if (ImGui::IsItemHovered() || ImGui::IsItemActive()) {
    const Pt p{io.MousePos.x / zoom, io.MousePos.y / zoom};
    for (size_t i = 0; i < rows.size() && !under; ++i) {
      const MenuEntry::Kind kind = rows[i].entry->kind;
      const bool interactive = kind == MenuEntry::Kind::Item || kind == MenuEntry::Kind::Submenu;
      // The r.contains test keeps rows scrolled out of the level's rect from being hit. Headings
      // and separators never count as under.
      if (interactive && r.contains(p) && p.y >= rows[i].rect.top && p.y < rows[i].rect.bottom &&
          p.x >= rows[i].rect.left && p.x < rows[i].rect.right)
        under = i;
    }
  }
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID pressed_key = ImGui::GetID("pressed row");
  // Records the row under the press, or -1 for none, in storage keyed by this window's id.
  if (ImGui::IsItemActivated()) storage->SetInt(pressed_key, under ? static_cast<int>(*under) : -1);
  if (under && ImGui::IsItemHovered()) {
    const MenuRow& row = rows[*under];
    look.hovered_row = *under;
    report.hover = MenuHover{look.level, row.index,
                             row.entry->kind == MenuEntry::Kind::Submenu && row.entry->enabled};
  }
  // A release counts only on the row where the press began: press on row 3, release on row 4, and
  // nothing is chosen.
  if (released && under && storage->GetInt(pressed_key, -1) == static_cast<int>(*under)) {
    const MenuEntry& e = *rows[*under].entry;
    if (e.kind == MenuEntry::Kind::Item && e.enabled) {
      commands.push_back(e.command);
      // Checked entries leave the menu open, so several can be toggled in a row.
      if (e.check == CheckKind::Plain) report.close = true;
    }
  }

  // The shadow falls outside the window: paint without its clip.
  ImDrawList* list = ImGui::GetWindowDrawList();
  list->PushClipRectFullScreen();
  paint_menu_level(painter_for(list), level, rows, pal, look);
  list->PopClipRect();
  ImGui::End();
  ImGui::PopStyleVar(3);
  return scroll;
}

// A press is recorded only with a valid mouse position, converted to GUI points.
MenuCloseInput close_input(float zoom) {
  MenuCloseInput in;
  in.escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && ImGui::IsMousePosValid()) {
    const ImVec2 p = ImGui::GetIO().MousePos;
    in.primary_press = Pt{p.x / zoom, p.y / zoom};
  }
  return in;
}

}  // namespace

void show_open_menu(AppState& app, Shell& shell, const LevelPainter& painter_for, const TextMeasurer& measurer) {
  if (!app.open_menu) return;
  // Taken out and reset, so a frame that closes the menu only has to not put it back.
  OpenMenu menu = std::move(*app.open_menu);
  app.open_menu.reset();
  // Rebuilt every frame, so checks and enabled states follow the current state.
  menu.entries = build_menu_of_kind(app, menu.kind, OpenPath(menu.submenu_path));

  const ThemePalette pal = theme_palette(app.dark);
  // A zoom of zero or less counts as 1, since every coordinate is divided by it.
  const float zoom = shell.zoom() > 0.0f ? shell.zoom() : 1.0f;
  const ImVec2 display = ImGui::GetMainViewport()->Size;
  const MenuBounds bounds = menu_bounds(UiRect{0, 0, display.x / zoom, display.y / zoom});

  FrameReport report;
  std::vector<UiRect> rects;
  LevelColumns columns = split_menu_level(menu.entries, bounds.room);
  LevelOrigin origin = root_origin(menu.anchor, columns, bounds);
  // Path {2} draws level 0 and then the submenu of row 2 as level 1. Since the path's size of 1 is
  // not above level 1, the loop then breaks.
  for (size_t level = 0;; ++level) {
    const MenuLevel laid =
        layout_menu_level(std::move(columns), origin, bounds, menu_min_width(menu.kind, level), measurer);
    LevelLook look{level, menu.kind, std::nullopt, std::nullopt};
    if (menu.submenu_path.size() > level) look.open_child = menu.submenu_path[level];
    const float scroll = draw_popup_menu(laid, level_window_id(menu.kind, menu.submenu_path, level), look, pal, zoom,
                                         app.commands, report, painter_for);
    rects.push_back(laid.rect);
    if (menu.submenu_path.size() <= level) break;
    const MenuList* child = menu_level_list(menu.entries, menu.submenu_path, level + 1);
    if (!child) break;
    // Passing the parent's scroll places the child beside its row where it shows on screen.
    origin = child_origin(laid, menu.submenu_path[level], scroll, *child, bounds);
    columns = split_menu_level(*child, bounds.room);
  }

  // This frame drew the hovered row; another is asked for only when the
  // hover opened or closed a submenu or the level scrolled, so that a menu
  // left open under a still pointer settles.
  const std::vector<size_t> path_before = menu.submenu_path;
  apply_menu_hover(menu.submenu_path, report.hover);
  if (menu.submenu_path != path_before || report.scrolled) shell.request_repaint();
  MenuCloseInput in = close_input(zoom);
  in.item_chosen = report.close;
  if (menu_closes(in, rects, app.menu_anchor)) return;
  menu.level_rects = std::move(rects);
  app.open_menu = std::move(menu);
}

// The shared Tools live in the closure, so the measurer lasts across frames. Each painter_for call
// replaces the painter, which lasts until the next level asks for one.
std::function<void(AppState&, Shell&)> imgui_open_menu() {
  struct Tools {
    ImGuiTextMeasurer measurer;
    std::unique_ptr<ImGuiPainter> painter;
  };
  auto tools = std::make_shared<Tools>();
  return [tools](AppState& app, Shell& shell) {
    const float zoom = shell.zoom();
    show_open_menu(
        app, shell,
        [&](ImDrawList* list) -> Painter& {
          tools->painter = std::make_unique<ImGuiPainter>(list, zoom);
          return *tools->painter;
        },
        tools->measurer);
  };
}

}  // namespace korvane
