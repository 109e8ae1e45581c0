/*
 * Draws the software update window once per frame with Dear ImGui, then passes the user's choice
 * to the software update duty. draw_update_window takes one snapshot of the update state. It asks
 * software_update_content for the lines, busy flag and button labels, and paints them in a
 * centred, auto-sizing window. It then hands the clicked button index, Enter and Escape to
 * software_update_actions and returns that call's result. While busy, the spinning arc follows
 * ImGui's clock, and the window asks the shell for another frame 50 ms later so the arc keeps
 * moving.
 */
#include "ui/imgui/update_window.h"

#include <imgui.h>

#include <chrono>

#include "app/duties/software_update.h"
#include "ui/imgui/dialog_widgets.h"
#include "ui/imgui/imgui_painter.h"
#include "ui/theme_palette.h"
#include "ui/imgui/toolkit_chrome.h"

namespace korvane {

namespace {

// The busy row: a turning arc as tall as a control, then the label.
void update_progress_row() {
  const float h = ImGui::GetFrameHeight();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImDrawList* list = ImGui::GetWindowDrawList();
  const float r = h * 0.35f;
  const ImVec2 c(at.x + h / 2, at.y + h / 2);
  // The arc's start angle advances 6 radians per second of ImGui time. It spans 4.5 radians, which
  // leaves a gap of about 1.78 radians (2π − 4.5) that appears to turn.
  const float start = static_cast<float>(ImGui::GetTime()) * 6.0f;
  list->PathArcTo(c, r, start, start + 4.5f, 24);
  list->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, h * 0.1f);
  // The arc goes straight onto the draw list, so this square Dummy of frame height reserves its
  // space before SameLine puts the label beside it.
  ImGui::Dummy(ImVec2(h, h));
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Downloading and installing...");
}

// Ordinary buttons centred in the window; the index of the one clicked.
std::optional<size_t> centered_button_row(const std::vector<std::string>& labels) {
  const ImGuiStyle& style = ImGui::GetStyle();
  float width = 0;
  // Each button is its text width plus the frame padding on both sides. The spacing is counted
  // once between each pair of neighbours, so three labels add two spacings. An empty list adds
  // none instead of wrapping size() − 1.
  for (const auto& l : labels) width += ImGui::CalcTextSize(l.c_str()).x + style.FramePadding.x * 2;
  width += style.ItemSpacing.x * static_cast<float>(labels.size() > 0 ? labels.size() - 1 : 0);
  const float avail = ImGui::GetContentRegionAvail().x;
  // The row is shifted only when the window is wider than the row; otherwise it starts at the left
  // edge.
  if (avail > width) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail - width) / 2);
  std::optional<size_t> clicked;
  for (size_t i = 0; i < labels.size(); ++i) {
    if (i) ImGui::SameLine();
    // If more than one button reports a click, the later index wins.
    if (with_chrome(ImGui::Button(labels[i].c_str()))) clicked = i;
  }
  return clicked;
}

}  // namespace

bool draw_update_window(AppState& app, Shell& shell, bool enter, bool escape) {
  // A zoom of zero or less falls back to 1, so the minimum width and the gap above the buttons
  // stay positive.
  const float zoom = shell.zoom() > 0.0f ? shell.zoom() : 1.0f;
  // One look at the state per frame: what is drawn is what the keys act on.
  const UpdateState state = app.update_status->snapshot();
  const UpdateWindowContent content = software_update_content(app, state);
  const ImVec2 display = ImGui::GetMainViewport()->Size;
  // The pivot (0.5, 0.5) at the viewport centre with ImGuiCond_Always re-centres the window every
  // frame, even as AlwaysAutoResize changes its size.
  ImGui::SetNextWindowPos(ImVec2(display.x / 2, display.y / 2), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::Begin("Software update", nullptr,
               ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
  ImGui::Dummy(ImVec2(360.0f * zoom, 0.0f));  // at least 360 points wide
  const ThemePalette pal = theme_palette(app.dark);
  for (const auto& line : content.lines) {
    if (line.danger) ImGui::PushStyleColor(ImGuiCol_Text, to_imgui_colour(pal.danger));
    wrapped_text(line.text);
    if (line.danger) ImGui::PopStyleColor();
  }
  if (content.progress) {
    update_progress_row();
    // The arc depends only on the clock, so a repaint is requested within 50 ms for as long as
    // progress is shown.
    shell.request_repaint_after(std::chrono::milliseconds(50));
  }
  std::optional<size_t> clicked;
  if (!content.buttons.empty()) {
    ImGui::Dummy(ImVec2(0.0f, 8.0f * zoom));
    clicked = centered_button_row(content.buttons);
  }
  ImGui::End();
  ShellCommandGui gui(shell, *app.file_dialogs);
  // The actions run after End, outside the window. They receive the same snapshot that was drawn,
  // so keys and clicks act on what the user saw.
  return software_update_actions(app, gui, state, clicked, enter, escape);
}

}  // namespace korvane
