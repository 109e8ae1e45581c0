// The pointer's feedback through ImGui, for every panel with a pointer
// record (the canvas, the mini view).
#include <imgui.h>

#include "window/window_panels.h"
#include "platform/gui_tooltip.h"

namespace korvane {

void show_pointer_feedback(const PointerFrame& frame, PointerFeedback& feedback, Shell& shell) {
  if (frame.cursor != CursorShape::Default) feedback.set_cursor(frame.cursor);
  if (frame.tooltip) feedback.show_tooltip(*frame.tooltip);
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

void ImGuiPointerFeedback::show_tooltip(const std::string& text) { wrapped_tooltip(text.c_str()); }

}  // namespace korvane
