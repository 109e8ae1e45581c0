/*
 * Shows the takes strip as two undecorated ImGui windows over the painted strip: one holds the
 * new-take button, and one holds a scrolling column of invisible buttons, one for each take row. A
 * click on a row or on the button changes AppState or queues a command at once. Loads, deletes and
 * play-along flips are only collected in TakesListRequests and applied after every row is drawn,
 * inside run_guarded. Painting works in GUI points and ImGui in desktop points, so each rectangle
 * is multiplied or divided by zoom.
 */
#include "ui/imgui/takes_list.h"
#include "platform/gui_tooltip.h"

#include <imgui.h>

#include <string>

#include "app/commands/failure_boundary.h"
#include "ui/imgui/imgui_widgets.h"
#include "ui/takes_strip.h"

namespace korvane {

namespace {

// No decoration, background, movement, saved settings, focus or navigation: the areas only place
// hit targets over what the Painter draws.
constexpr ImGuiWindowFlags kAreaFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                        ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoFocusOnAppearing |
                                        ImGuiWindowFlags_NoNav;

// A window of the strip without padding or border; menus opened in it keep
// the usual style.
void begin_area(const char* id, ImGuiWindowFlags flags) {
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::Begin(id, nullptr, flags);
  // The style vars are popped right after Begin, because the window keeps them from then on, while
  // pop-ups opened inside it get the usual padding and border.
  ImGui::PopStyleVar(2);
}

// p is in desktop points and r in GUI points; the test is half-open, so a point on the right or
// bottom edge is outside.
bool inside(const UiRect& r, ImVec2 p, float zoom) {
  const float x = p.x / zoom, y = p.y / zoom;
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// A press anywhere else drops the row selection, so that Delete acts on
// the audio again.
void drop_selection_on_press_elsewhere(AppState& app, const UiRect& strip, float zoom) {
  bool pressed = false;
  // A click of any mouse button counts.
  for (int b = 0; b < ImGuiMouseButton_COUNT; ++b) pressed |= ImGui::IsMouseClicked(b);
  // A press with no valid mouse position, such as one from a touch that has ended, leaves the
  // selection alone.
  if (pressed && ImGui::IsMousePosValid() && !inside(strip, ImGui::GetIO().MousePos, zoom)) app.take_row_selected = false;
}

void show_rows(AppState& app, Painter& painter, const TakesStripLayout& l, const TakesPanelView& view, float zoom,
               TakesListRequests& req) {
  const UiRect& list = l.list;
  ImGui::SetNextWindowPos(ImVec2(list.left * zoom, list.top * zoom));
  ImGui::SetNextWindowSize(ImVec2(list.width() * zoom, list.height() * zoom));
  // The content height comes from the row count, so the window scrolls once the rows outgrow the
  // list.
  ImGui::SetNextWindowContentSize(ImVec2(0.0f, take_rows_height(view.rows.size()) * zoom));
  // NoDecoration includes NoScrollbar; taking that bit off lets this window show its scrollbar.
  begin_area("##korvane_takes_list", kAreaFlags & ~ImGuiWindowFlags_NoScrollbar);
  const float scroll = ImGui::GetScrollY() / zoom;
  const bool scrollbar = ImGui::GetScrollMaxY() > 0.0f;
  // Rows end at the scrollbar's left edge when it is shown, so the scrollbar keeps its clicks.
  const float right = list.right - (scrollbar ? ImGui::GetStyle().ScrollbarSize / zoom : 0.0f);
  ClipScope clip(painter, intersect(list, painter.clip()));
  for (size_t i = 0; i < view.rows.size(); ++i) {
    const TakeRow& row = view.rows[i];
    // Rows are laid out from the list's top minus the scroll, so rows scrolled past get negative
    // positions.
    const UiRect r = take_row_rect(list.left, right, list.top - scroll, i);
    // The row's number keeps each button's and menu's ID stable when rows are added or removed
    // above it.
    ImGui::PushID(static_cast<int>(row.number));
    ImGui::SetCursorScreenPos(ImVec2(r.left * zoom, r.top * zoom));
    const bool clicked = ImGui::InvisibleButton("row", ImVec2(r.width() * zoom, r.height() * zoom));
    TakeRowState state;
    state.hovered = ImGui::IsItemHovered();
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const bool over_switch = row.kept && inside(take_switch_rect(r), mouse, zoom);
    state.switch_hovered = state.hovered && over_switch;
    // A click on a kept row's switch flips play-along and leaves the selection as it was.
    if (clicked && over_switch) {
      req.flip_play_along = row.number;
    } else if (clicked) {
      // Clicking a row that was not kept records its number but drops the selection.
      app.take_row_selected = row.kept;
      app.take_row_number = row.number;
    }
    // The first click of a double-click has already selected the row; the second asks for the
    // load.
    if (row.kept && state.hovered && !over_switch && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
      req.load = row.index;
    if (state.hovered)
      wrapped_tooltip(std::string(take_row_tooltip(row, over_switch, plays_along(app, row.number))).c_str());
    if (row.kept && ImGui::BeginPopupContextItem("menu")) {
      if (ImGui::MenuItem("Load take")) req.load = row.index;
      if (ImGui::MenuItem("Delete take...")) req.ask_delete = row.index;
      ImGui::EndPopup();
    }
    ImGui::PopID();
    // Only rows that reach into the list are painted, though every row gets its button.
    if (r.bottom >= list.top && r.top <= list.bottom) paint_take_row(painter, r, row, view, state);
  }
  ImGui::End();
}

}  // namespace

void show_takes_strip(AppState& app, Painter& painter, UiRect strip, const ThemePalette& pal, float zoom) {
  const TakesStripLayout l = takes_strip_layout(strip);
  // Refreshed before the overview's pairs are read into the view.
  refresh_timeline_overview(app);
  const std::vector<TakeRow> rows = takes_strip_rows(app);
  const TakesPanelView view{rows, &app, &app.timeline_overview->pairs, longest_take_seconds(app), pal};
  drop_selection_on_press_elsewhere(app, strip, zoom);
  paint_takes_strip_frame(painter, l, rows.size(), pal);

  ImGui::SetNextWindowPos(ImVec2(strip.left * zoom, strip.top * zoom));
  // This window spans from the strip's top down to where the list starts, so it does not cover the
  // list window.
  ImGui::SetNextWindowSize(ImVec2(strip.width() * zoom, l.list.top * zoom - strip.top * zoom));
  begin_area("##korvane_takes_strip", kAreaFlags | ImGuiWindowFlags_NoScrollWithMouse);
  ToolbarButtonLook plus;
  plus.icon = Icon::Plus;
  plus.min_width = 28.0f;
  const WidgetResponse button =
      toolbar_button(painter, zoom, {l.new_take_button.left, l.new_take_button.top}, "##new_take", plus, pal);
  if (button.hovered) wrapped_tooltip(kNewTakeTooltip);
  // The new take is queued as a command, not made here.
  if (button.clicked) app.commands.push_back(Command(CommandKind::NewTake));
  ImGui::End();

  TakesListRequests req;
  show_rows(app, painter, l, view, zoom, req);
  // Nothing is applied unless a row asked; any failure is contained by run_guarded under the given
  // action name.
  if (req.flip_play_along || req.load || req.ask_delete)
    run_guarded(app, "change the takes", [&] { apply_takes_list_requests(app, req); });
}

}  // namespace korvane
