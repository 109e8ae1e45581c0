#include "ui/imgui/window_panels.h"

#include <imgui.h>

#include "ui/imgui/imgui_painter.h"
#include "ui/main_canvas.h"

namespace korvane {

void draw_window_panels(AppState& app, Shell& shell) {
  static CanvasLayers layers;  // the layers that are not built yet paint nothing
  const float zoom = shell.zoom();
  const ImVec2 size = ImGui::GetMainViewport()->Size;
  ImDrawList* list = ImGui::GetBackgroundDrawList();
  const Rgba bg = theme_palette(app.dark).bg;
  list->AddRectFilled(ImVec2(0, 0), size, to_imgui_colour(bg));
  ImGuiPainter painter(list, zoom);
  draw_main_view(app, painter, UiRect{0, 0, size.x / zoom, size.y / zoom}, layers);
}

}  // namespace korvane
