/*
 * Paints the whole window each frame. imgui_window_panels returns a function that owns the
 * textures, canvas layers, pointer tracker and feedback for as long as it lives. That function
 * builds a painter over ImGui's background list and calls draw_window_panels. draw_window_panels
 * fills the background, draws the toolbar rows and hands the central area to
 * central_panel_contents. central_panel_contents updates the pointer, draws the main view and
 * applies the cursor, tooltip and repaint.
 */
#include "window/window_panels.h"

#include <imgui.h>

#include <memory>
#include <optional>

#include "toolbar/imgui/toolbar_rows.h"
#include "ui/colour.h"
#include "ui/imgui/gl_texture_store.h"
#include "ui/imgui/imgui_painter.h"
#include "window/window_layers.h"

namespace korvane {

void draw_window_panels(AppState& app, Shell& shell, Painter& painter, UiRect area, CanvasLayers& layers,
                        PointerTracker& pointer, PointerFeedback& feedback) {
  const PanelAreas areas = window_panel_areas(area);
  // The whole area is filled first, so any space the panels leave shows the theme background.
  painter.fill_rect(area, theme_palette(app.dark).bg);
  draw_toolbar_panels(app, shell, painter, areas);
  central_panel_contents(app, shell, painter, areas.central, layers, pointer, feedback);
}

void central_panel_contents(AppState& app, Shell& shell, Painter& painter, UiRect area, CanvasLayers& layers,
                            PointerTracker& pointer, PointerFeedback& feedback) {
  // A toolkit window under the pointer (a menu, a dialog, a toolbar row)
  // keeps it from the canvas.
  PointerFrame& frame = pointer.update(shell.events(), shell.zoom(), ImGui::GetIO().WantCaptureMouse);
  painter.fill_rect(area, theme_palette(app.dark).bg);
  draw_main_view(app, painter, area, layers, frame);
  show_pointer_feedback(frame, feedback, shell);
}

std::function<void(AppState&, Shell&)> imgui_window_panels() {
  struct Window {
    GlTextureStore textures;
    WindowCanvasLayers layers;
    PointerTracker pointer;
    ImGuiPointerFeedback feedback;
  };
  auto window = std::make_shared<Window>();
  return [window](AppState& app, Shell& shell) {
    const float zoom = shell.zoom();
    // Set every frame before drawing, so the takes strip follows a zoom change at once.
    window->layers.zoom = zoom;
    // Dividing by zoom gives GUI points: a 1600-pixel-wide viewport at zoom 2 gives an
    // 800-point-wide area.
    const ImVec2 size = ImGui::GetMainViewport()->Size;
    ImGuiPainter painter(ImGui::GetBackgroundDrawList(), zoom, &window->textures);
    // When the shell reports the colour the frame was cleared to, the painter is told of it before
    // any drawing.
    if (const std::optional<uint32_t> clear = shell.facts().clear_rgb) painter.assume_cleared_to(rgb_hex(*clear));
    draw_window_panels(app, shell, painter, UiRect{0, 0, size.x / zoom, size.y / zoom}, window->layers,
                       window->pointer, window->feedback);
  };
}

}  // namespace korvane
