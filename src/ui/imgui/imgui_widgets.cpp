/*
 * Implements the shared widgets on Dear ImGui. Each widget places one or more invisible buttons in
 * the current window, so ImGui handles clicks, hovering and layout, and then paints its own look
 * through the painter in GUI points. Positions cross between the two coordinate systems through
 * `zoom`: GUI points times zoom give ImGui's screen coordinates, and ImGui's cursor divided by
 * zoom gives GUI points back. Each widget paints after its ImGui item, so the look shows this
 * frame's hover and click.
 */
#include "ui/imgui/imgui_widgets.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

namespace korvane {

namespace {

// The next item's rectangle in the window's flowing layout: the available
// width and `height` GUI points, at ImGui's cursor.
UiRect flowing_rect(float zoom, float height) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Kept to at least one desktop point, because ImGui's InvisibleButton asserts a non-zero size,
  // even when the content region is used up.
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  // Only the height is already in GUI points. Example: cursor (200, 100), zoom 2, 300 available,
  // height 28 gives {100, 50, 250, 78}.
  return {at.x / zoom, at.y / zoom, (at.x + width) / zoom, at.y / zoom + height};
}

// Reads ImGui's internal item flags to find out whether the widget is inside BeginDisabled. ImGui
// already refuses clicks there; this only chooses the dim look.
bool area_disabled() { return (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0; }

}  // namespace

WidgetResponse toolbar_button(Painter& painter, float zoom, Pt at, const char* id, const ToolbarButtonLook& look,
                              const ThemePalette& pal) {
  const float width = toolbar_button_width(look, painter.measurer());
  ImGui::SetCursorScreenPos(ImVec2(at.x * zoom, at.y * zoom));
  WidgetResponse r;
  // The hit area is sized in desktop points, matching the painted rectangle once that is scaled by
  // zoom.
  r.clicked = ImGui::InvisibleButton(id, ImVec2(width * zoom, kToolbarButtonHeight * zoom));
  r.hovered = ImGui::IsItemHovered();
  paint_toolbar_button(painter, {at.x, at.y, at.x + width, at.y + kToolbarButtonHeight}, look, r.hovered, pal);
  return r;
}

WidgetResponse toggle_switch_row(Painter& p, float zoom, bool& value, std::string_view label, const ThemePalette& pal) {
  const UiRect row = flowing_rect(zoom, kSwitchRowHeight);
  const bool enabled = !area_disabled();
  WidgetResponse res;
  const std::string id(label);
  res.clicked = ImGui::InvisibleButton(id.c_str(), ImVec2(row.width() * zoom, row.height() * zoom));
  res.hovered = ImGui::IsItemHovered();
  // Flipped before painting, so the switch shows its new state on the frame of the click.
  if (res.clicked) value = !value;
  paint_toggle_switch_row(p, pal, row, value, label, enabled);
  return res;
}

std::optional<size_t> segmented_choice(Painter& p, float zoom, const std::array<std::string_view, 3>& labels,
                                       size_t selected, const ThemePalette& pal) {
  const UiRect box = flowing_rect(zoom, kSegmentedHeight);
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const std::array<UiRect, 3> seg = segment_rects(box);
  std::optional<size_t> clicked, hovered;
  for (size_t i = 0; i < seg.size(); ++i) {
    // Gives the three buttons, all named "segment", distinct IDs.
    ImGui::PushID(static_cast<int>(i));
    ImGui::SetCursorScreenPos(ImVec2(seg[i].left * zoom, seg[i].top * zoom));
    if (ImGui::InvisibleButton("segment", ImVec2(std::max(seg[i].width() * zoom, 1.0f), seg[i].height() * zoom)))
      clicked = i;
    if (ImGui::IsItemHovered()) hovered = i;
    ImGui::PopID();
  }
  // The box as one item of the layout.
  ImGui::SetCursorScreenPos(start);
  // The segment buttons were placed by moving the cursor, so the cursor goes back to the start.
  // The box is then reserved as one item, and the layout moves on past it only once.
  ImGui::Dummy(ImVec2(box.width() * zoom, box.height() * zoom));
  paint_segmented_choice(p, pal, box, labels, selected, hovered);
  return clicked;
}

void small_caption(Painter& p, float zoom, Rgba colour, std::string_view text) {
  ImGui::Dummy(ImVec2(0, 2.0f * zoom));
  // Measured in GUI points at the caption size. The reserved item takes the text's own width, not
  // the row's.
  const Pt size = p.measurer().measure(text, kCaptionPoints, FontFace::Inter);
  const UiRect r = flowing_rect(zoom, size.y);
  ImGui::Dummy(ImVec2(size.x * zoom, size.y * zoom));
  // `r` was taken before the Dummy moved the cursor, so the text lands where its space was
  // reserved.
  p.text({r.left, r.top}, text, kCaptionPoints, FontFace::Inter, colour);
  ImGui::Dummy(ImVec2(0, 2.0f * zoom));
}

void separator_line(Painter& p, float zoom, Rgba colour) {
  ImGui::Dummy(ImVec2(0, 8.0f * zoom));
  const UiRect r = flowing_rect(zoom, 1.0f);
  ImGui::Dummy(ImVec2(r.width() * zoom, 1.0f * zoom));
  // Drawn half a point down, so a one-point line covers its row of points instead of straddling
  // two.
  p.line({r.left, r.top + 0.5f}, {r.right, r.top + 0.5f}, 1.0f, colour);
  ImGui::Dummy(ImVec2(0, 8.0f * zoom));
}

}  // namespace korvane
