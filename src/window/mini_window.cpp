/*
 * Builds the mini view's per-frame draw function. A shared Mini keeps a pointer tracker, cursor
 * feedback and text measurer from frame to frame. Each call paints over the main viewport in GUI
 * points (pixels divided by zoom), then shows the pointer's cursor and tooltip and asks for a
 * repaint when needed.
 */
#include "window/mini_window.h"

#include <imgui.h>

#include <memory>

#include "mini/mini_view.h"
#include "ui/imgui/imgui_painter.h"
#include "window/window_panels.h"

namespace korvane {

std::function<void(AppState&, Shell&)> imgui_mini_view() {
  struct Mini {
    PointerTracker pointer;
    ImGuiPointerFeedback feedback;
    ImGuiTextMeasurer measurer;
  };
  auto mini = std::make_shared<Mini>();
  return [mini](AppState& app, Shell& shell) {
    const float zoom = shell.zoom();
    const ImVec2 size = ImGui::GetMainViewport()->Size;
    ImGuiPainter painter(ImGui::GetBackgroundDrawList(), zoom, nullptr);
    PointerFrame& frame = mini->pointer.update(shell.events(), zoom, ImGui::GetIO().WantCaptureMouse);
    draw_mini_view(app, painter, UiRect{0, 0, size.x / zoom, size.y / zoom}, frame, mini->measurer);
    show_pointer_feedback(frame, mini->feedback, shell);
  };
}

}  // namespace korvane
