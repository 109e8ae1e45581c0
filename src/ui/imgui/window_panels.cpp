/*
 * Builds the per-frame callback that paints the window's main canvas with Dear ImGui, plus the
 * cursor and tooltip feedback it needs. imgui_window_panels creates the texture store, canvas
 * layers, pointer tracker and feedback once. The returned function captures them and, on each
 * call, paints into ImGui's background draw list over the whole viewport, measured in points.
 * draw_window_panels updates the pointer first, then fills the background, draws the canvas, and
 * finally applies the frame's cursor, tooltip and repaint request.
 */
#include "ui/imgui/window_panels.h"

#include <imgui.h>

#include <memory>

#include "ui/imgui/gl_texture_store.h"
#include "ui/imgui/imgui_painter.h"
#include "ui/imgui/window_layers.h"

namespace korvane {

void draw_window_panels(AppState& app, Shell& shell, Painter& painter, UiRect area, CanvasLayers& layers,
                        PointerTracker& pointer, PointerFeedback& feedback) {
  // A toolkit window under the pointer (a menu, a dialog) keeps it from the canvas.
  PointerFrame& frame = pointer.update(shell.events(), shell.zoom(), ImGui::GetIO().WantCaptureMouse);
  painter.fill_rect(area, theme_palette(app.dark).bg);
  draw_main_view(app, painter, area, layers, frame);
  show_pointer_feedback(frame, feedback, shell);
}

void show_pointer_feedback(const PointerFrame& frame, PointerFeedback& feedback, Shell& shell) {
  // A Default cursor is not pushed, so whatever cursor ImGui chose for the frame stays.
  if (frame.cursor != CursorShape::Default) feedback.set_cursor(frame.cursor);
  if (frame.tooltip) feedback.show_tooltip(*frame.tooltip);
  // The repaint request comes from the pointer frame, so an active drag or hover change gets
  // another frame without further input.
  if (frame.repaint) shell.request_repaint();
}

void ImGuiPointerFeedback::set_cursor(CursorShape shape) {
  // The toolkit has no grab cursors; the four-way arrow says "moves".
  switch (shape) {
    case CursorShape::Default: ImGui::SetMouseCursor(ImGuiMouseCursor_Arrow); break;
    case CursorShape::PointingHand: ImGui::SetMouseCursor(ImGuiMouseCursor_Hand); break;
    case CursorShape::ResizeHorizontal: ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW); break;
    case CursorShape::ResizeVertical: ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS); break;
    case CursorShape::Grab:
    case CursorShape::Grabbing: ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll); break;
  }
}

void ImGuiPointerFeedback::show_tooltip(const std::string& text) { ImGui::SetTooltip("%s", text.c_str()); }

std::function<void(AppState&, Shell&)> imgui_window_panels() {
  struct Window {
    GlTextureStore textures;
    WindowCanvasLayers layers;
    PointerTracker pointer;
    ImGuiPointerFeedback feedback;
  };
  // The shared_ptr keeps the textures, layers and pointer state alive as long as any copy of the
  // returned function exists, and all copies share them.
  auto window = std::make_shared<Window>();
  return [window](AppState& app, Shell& shell) {
    const float zoom = shell.zoom();
    window->layers.zoom = zoom;
    const ImVec2 size = ImGui::GetMainViewport()->Size;
    ImGuiPainter painter(ImGui::GetBackgroundDrawList(), zoom, &window->textures);
    // The area is in points: a 1600×900 viewport at zoom 2 gives an 800×450 rect, and the painter
    // is given the same zoom.
    draw_window_panels(app, shell, painter, UiRect{0, 0, size.x / zoom, size.y / zoom}, window->layers,
                       window->pointer, window->feedback);
  };
}

}  // namespace korvane
