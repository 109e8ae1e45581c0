/*
 * Reports after each frame whether the toolkit's state is still changing. It compares hover, the
 * held item, the open-popup count and navigation requests with the frame before, then checks each
 * active window for appearing, hidden frames or a pending scroll.
 */
#include "platform/gui_settling.h"

#include <cfloat>
#include <imgui.h>
#include <imgui_internal.h>

namespace korvane {

bool GuiSettling::after_frame() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  bool settling = g.HoveredId != g.HoveredIdPreviousFrame || g.ActiveId != g.ActiveIdPreviousFrame ||
                  g.OpenPopupStack.Size != popups_ || g.NavMoveSubmitted || g.NavMoveScoringItems ||
                  g.NavInitRequest || g.NavNextActivateId != 0;
  // Kept for the next call, so opening or closing a popup makes exactly one call return true.
  popups_ = g.OpenPopupStack.Size;
  for (const ImGuiWindow* w : g.Windows) {
    if (settling) break;
    if (!w->Active) continue;
    // A scroll target other than FLT_MAX means a scroll is still waiting to be applied.
    settling = w->Appearing || w->HiddenFramesCanSkipItems > 0 || w->HiddenFramesCannotSkipItems > 0 ||
               w->ScrollTarget.x != FLT_MAX || w->ScrollTarget.y != FLT_MAX;
  }
  return settling;
}

}  // namespace korvane
