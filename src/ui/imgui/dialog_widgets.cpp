/*
 * Helpers the Dear ImGui dialogs share: a window begin/end pair that pushes the dialog font and
 * pops it again, a centred button row, drop-down lists that close on Escape and mark in
 * DialogFrame that a list was open, and text wrapped at spaces as measured in the current font.
 * Buttons and combos note their centres by name in one process-wide map, for dialog_item_centre to
 * look up later. show_what_a_closed_list_chose must run after the frame's combos, since it reads
 * the flag they set.
 */
#include "ui/imgui/dialog_widgets.h"
#include "platform/gui_tooltip.h"

#include <map>
#include <vector>

#include "platform/fonts.h"
#include "platform/toolkit_text.h"
#include "ui/dialog_layout.h"
#include "ui/imgui/toolkit_chrome.h"
#include "ui/message_box.h"

namespace korvane {

namespace {

constexpr float kBodyTextSize = 13.5f;

std::map<std::string, ImVec2>& noted_items() {
  // One map for the whole process; entries are added or overwritten by name and never erased.
  static std::map<std::string, ImVec2> items;
  return items;
}

}  // namespace

void grid_label(const char* label) {
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(ToolkitLabel(label).c_str());
  ImGui::TableSetColumnIndex(1);
}

void hover_text(const char* text) {
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) wrapped_tooltip(text);
}

void begin_dialog_window(const char* id, const std::string& title, float zoom, float min_width, float max_width,
                         DialogPlace place) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // Centre anchors the window's middle at the viewport centre; otherwise its bottom edge sits 80
  // points above the viewport's bottom.
  if (place == DialogPlace::Centre)
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x / 2, vp->Pos.y + vp->Size.y / 2), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
  else
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x / 2, vp->Pos.y + vp->Size.y - pts(80, zoom)),
                            ImGuiCond_Always, ImVec2(0.5f, 1.0f));
  // Limits are set only when one is given; a max of 0 leaves the width unbounded.
  if (min_width > 0.0f || max_width > 0.0f)
    ImGui::SetNextWindowSizeConstraints(ImVec2(pts(min_width, zoom), 0),
                                        ImVec2(max_width > 0.0f ? pts(max_width, zoom) : FLT_MAX, FLT_MAX));
  // A font is pushed in both cases, so the PopFont in end_dialog_window always has one to pop.
  if (ImFont* font = font_at(FontFace::Inter, kBodyTextSize)) ImGui::PushFont(font);
  else ImGui::PushFont(ImGui::GetFont());
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                                      ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar;
  // Text after "###" alone forms the ImGui ID, so the title can change without losing the window.
  const std::string name = title + "###korvane_" + id;
  ImGui::Begin(name.c_str(), nullptr, kFlags);
}

void end_dialog_window() {
  ImGui::End();
  ImGui::PopFont();
}

std::optional<size_t> centered_button_row(std::span<const char* const> labels, float zoom) {
  const ImGuiStyle& style = ImGui::GetStyle();
  std::vector<float> widths;
  // Same width ImGui::Button gives: the text plus padding on both sides.
  for (const char* l : labels) widths.push_back(ImGui::CalcTextSize(l).x + 2 * style.FramePadding.x);
  const float gap = pts(10, zoom);
  const float left = centered_row_offset(ImGui::GetContentRegionAvail().x, widths, gap);
  // With spacing equal to the gap, SameLine puts the buttons exactly 10 points apart.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(gap, style.ItemSpacing.y));
  // A row wider than the space gets no offset and starts at the left edge.
  if (left > 0) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + left);
  std::optional<size_t> clicked;
  for (size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) ImGui::SameLine();
    if (with_chrome(ImGui::Button(labels[i]))) clicked = i;
    note_dialog_item(labels[i]);
  }
  ImGui::PopStyleVar();
  return clicked;
}

void note_dialog_item(const std::string& name) {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  noted_items()[name] = ImVec2((a.x + b.x) / 2, (a.y + b.y) / 2);
}

std::optional<ImVec2> dialog_item_centre(const std::string& name) {
  auto it = noted_items().find(name);
  if (it == noted_items().end()) return std::nullopt;
  return it->second;
}

bool begin_dialog_combo(const char* id, const char* preview, float width, DialogFrame& frame) {
  ImGui::SetNextItemWidth(width);
  // Closed: the box gets its chrome and is noted under its ID. Open: the frame is marked so Escape
  // does not also close the dialog.
  if (!ImGui::BeginCombo(id, ToolkitLabel(preview).c_str())) {
    item_chrome();
    note_dialog_item(id);
    return false;
  }
  frame.toolkit_popup_open = true;
  // Without keyboard navigation ImGui leaves the list open on Escape.
  if (frame.escape) ImGui::CloseCurrentPopup();
  return true;
}

void show_what_a_closed_list_chose(const DialogFrame& frame, Shell& shell) {
  // A list open earlier this frame but no popup open now means it closed during this frame.
  if (frame.toolkit_popup_open && !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) shell.request_repaint();
}

namespace {

// Measures in the toolkit's current font and units, whatever size is asked.
class CurrentFontMeasurer : public TextMeasurer {
 public:
  // Size and face are ignored; ImGui's current font is what gets measured.
  Pt measure(std::string_view text, float, FontFace) const override {
    const ImVec2 s = ImGui::CalcTextSize(text.data(), text.data() + text.size());
    return {s.x, s.y};
  }
};

}  // namespace

std::vector<std::string> wrapped_lines(std::string_view text, float width) {
  return wrap_text(text, width, ImGui::GetFontSize(), FontFace::Inter, CurrentFontMeasurer{});
}

void wrapped_text(std::string_view text) {
  // Measured as the toolkit will draw it.
  const std::string held = may_need_stand_ins(text) ? to_toolkit_text(text) : std::string();
  if (!held.empty()) text = held;
  for (const std::string& line : wrapped_lines(text, ImGui::GetContentRegionAvail().x))
    ImGui::TextUnformatted(line.c_str());
}

}  // namespace korvane
