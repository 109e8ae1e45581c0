#include <imgui.h>

#include <algorithm>

#include "toolbar/imgui/toolbar_rows.h"
#include "ui/theme_palette.h"

namespace korvane {

namespace {

// A panel's own ImGui window over `r`: no decoration, no background (the
// painter paints it), kept behind the menus and dialogs. Its style is let go
// once the window has begun: a tooltip or list begun by the row's items
// would otherwise take it, and with no padding a tooltip shrinks to a strip
// one line high that clips its own text.
template <class Body>
void in_panel_window(const char* name, UiRect r, float zoom, Body body) {
  ImGui::SetNextWindowPos(ImVec2(r.left * zoom, r.top * zoom));
  ImGui::SetNextWindowSize(ImVec2(std::max(r.width() * zoom, 1.0f), std::max(r.height() * zoom, 1.0f)));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                      ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse |
                                      ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoFocusOnAppearing;
  ImGui::Begin(name, nullptr, kFlags);
  ImGui::PopStyleVar(4);
  body();
  ImGui::End();
}

}  // namespace

PanelAreas window_panel_areas(UiRect area) {
  const float top = std::min(area.top + kTopPanelHeight, area.bottom);
  const float bottom = std::max(area.bottom - kBottomPanelHeight, top);
  return {{area.left, area.top, area.right, top}, {area.left, bottom, area.right, area.bottom},
          {area.left, top, area.right, bottom}};
}

void draw_toolbar_panels(AppState& app, Shell& shell, Painter& painter, const PanelAreas& areas) {
  const ThemePalette pal = theme_palette(app.dark);
  const float zoom = shell.zoom() > 0.0f ? shell.zoom() : 1.0f;
  ToolbarUi ui{painter, pal, shell, zoom};
  in_panel_window("##top_panel", areas.top, zoom, [&] { top_toolbar_row(app, ui, areas.top); });
  in_panel_window("##bottom_panel", areas.bottom, zoom, [&] { second_toolbar_row(app, shell, ui, areas.bottom); });
}

}  // namespace korvane
