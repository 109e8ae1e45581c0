#include "ui/imgui/window_panels.h"

#include <imgui.h>

#include <memory>

#include "ui/imgui/gl_texture_store.h"
#include "ui/imgui/imgui_painter.h"
#include "ui/imgui/window_layers.h"

namespace korvane {

void draw_window_panels(AppState& app, Shell&, Painter& painter, UiRect area, CanvasLayers& layers) {
  painter.fill_rect(area, theme_palette(app.dark).bg);
  draw_main_view(app, painter, area, layers);
}

std::function<void(AppState&, Shell&)> imgui_window_panels() {
  struct Window {
    GlTextureStore textures;
    WindowCanvasLayers layers;
  };
  auto window = std::make_shared<Window>();
  return [window](AppState& app, Shell& shell) {
    const float zoom = shell.zoom();
    window->layers.zoom = zoom;
    const ImVec2 size = ImGui::GetMainViewport()->Size;
    ImGuiPainter painter(ImGui::GetBackgroundDrawList(), zoom, &window->textures);
    draw_window_panels(app, shell, painter, UiRect{0, 0, size.x / zoom, size.y / zoom}, window->layers);
  };
}

}  // namespace korvane
