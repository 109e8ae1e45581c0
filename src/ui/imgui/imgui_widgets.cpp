#include "ui/imgui/imgui_widgets.h"

#include <imgui.h>

namespace korvane {

WidgetResponse toolbar_button(Painter& painter, float zoom, Pt at, const char* id, const ToolbarButtonLook& look,
                              const ThemePalette& pal) {
  const float width = toolbar_button_width(look, painter.measurer());
  ImGui::SetCursorScreenPos(ImVec2(at.x * zoom, at.y * zoom));
  WidgetResponse r;
  r.clicked = ImGui::InvisibleButton(id, ImVec2(width * zoom, kToolbarButtonHeight * zoom));
  r.hovered = ImGui::IsItemHovered();
  paint_toolbar_button(painter, {at.x, at.y, at.x + width, at.y + kToolbarButtonHeight}, look, r.hovered, pal);
  return r;
}

}  // namespace korvane
