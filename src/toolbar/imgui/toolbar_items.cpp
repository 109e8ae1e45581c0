/*
 * Implements the row cursor and the glue that turns a GUI-point rectangle into an invisible ImGui
 * item and reads its pointer state back. An item takes its rectangle from RowCursor::place, then
 * goes through interact or toolbar_button, which scale by ToolbarUi::zoom into ImGui's desktop
 * points. interact derives clicked, dragged and drag_dy from ImGui's drag threshold. item_tooltip
 * reads the hover state of the response it is given.
 */
#include "toolbar/imgui/toolbar_items.h"
#include "platform/gui_tooltip.h"

#include <imgui.h>

#include <algorithm>
#include <string>

namespace korvane {

namespace {

ImVec2 to_imgui(Pt p, float zoom) { return {p.x * zoom, p.y * zoom}; }

}  // namespace

// Leftwards, the item ends at x and the cursor moves to its left edge minus the gap: at x 200 with
// gap 6, an item 20 wide spans 180 to 200 and the next one starts at 174.
UiRect RowCursor::place(float w, float h) {
  UiRect r;
  if (leftwards_) {
    r = {x_ - w, cy_ - h * 0.5f, x_, cy_ + h * 0.5f};
    last_ = r.left;
    x_ = r.left - gap_;
  } else {
    r = {x_, cy_ - h * 0.5f, x_ + w, cy_ + h * 0.5f};
    last_ = r.right;
    x_ = r.right + gap_;
  }
  return r;
}

Modifiers ToolbarUi::mods() const {
  const ImGuiIO& io = ImGui::GetIO();
  return {io.KeyShift, io.KeyCtrl, io.KeyAlt, io.KeySuper};
}

Pt ToolbarUi::wheel() const {
  const ImGuiIO& io = ImGui::GetIO();
  return {io.MouseWheelH * kPointsPerWheelNotch, io.MouseWheel * kPointsPerWheelNotch};
}

ItemResponse interact(ToolbarUi& ui, const char* id, UiRect r) {
  ItemResponse out;
  out.rect = r;
  ImGui::SetCursorScreenPos(to_imgui({r.left, r.top}, ui.zoom));
  // At least one desktop point each way, so a rect of zero size still makes an item.
  const ImVec2 size(std::max(r.width() * ui.zoom, 1.0f), std::max(r.height() * ui.zoom, 1.0f));
  const bool released = ImGui::InvisibleButton(id, size);
  const ImGuiIO& io = ImGui::GetIO();
  const float threshold = io.MouseDragThreshold;
  // Uses the farthest the left button has travelled since its press, so a press that wandered past
  // the threshold and came back counts as a drag, not a click.
  const bool moved = io.MouseDragMaxDistanceSqr[0] >= threshold * threshold;
  out.clicked = released && !moved;
  out.hovered = ImGui::IsItemHovered();
  out.active = ImGui::IsItemActive();
  out.pressed = ImGui::IsItemActivated();
  out.dragged = out.active && moved;
  // Turned back into GUI points; set only while dragged, so otherwise it stays 0.
  if (out.dragged) out.drag_dy = io.MouseDelta.y / ui.zoom;
  out.double_clicked = ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  return out;
}

void item_tooltip(const ItemResponse& r, std::string_view text) {
  if (!r.hovered || text.empty()) return;
  // Copied into a std::string because wrapped_tooltip takes a C string and the view may not be
  // null-terminated.
  const std::string s(text);
  wrapped_tooltip(s.c_str());
}

ItemResponse toolbar_button(ToolbarUi& ui, const ToolbarButtonLook& b, const char* id) {
  const UiRect r = ui.row.place(toolbar_button_width(b, ui.painter.measurer()), kToolbarButtonHeight);
  // The label is the id unless one is given, so two buttons with the same label need explicit ids.
  const std::string own_id = id ? std::string(id) : std::string(b.label);
  const WidgetResponse res = toolbar_button(ui.painter, ui.zoom, {r.left, r.top}, own_id.c_str(), b, ui.pal);
  ItemResponse out;
  out.rect = r;
  out.clicked = res.clicked;
  out.hovered = res.hovered;
  // Only clicked and hovered are filled; the other fields keep their defaults.
  return out;
}

}  // namespace korvane
