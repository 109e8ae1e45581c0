/*
 * Builds a Dear ImGui style from the toolkit's stock dark or light colours, lays the window's
 * visuals over it when they are given, and makes that the current context's style. One
 * process-wide record remembers which visuals and zoom were installed last, and in which context.
 * installed_gui_visuals hands that record to drawing code, and returns nothing to any other
 * context.
 */
#include "platform/gui_style.h"

namespace korvane {

namespace {

// One record per program is enough: a window is a process with one GUI
// context; the context it belongs to is kept so that another context (a
// test's) never sees it.
struct InstalledRecord {
  ImGuiContext* context = nullptr;
  std::optional<InstalledGuiVisuals> installed;
};

InstalledRecord& installed_record() {
  static InstalledRecord record;
  return record;
}

// Maps bytes to 0–1: 255 gives 1.0, and 128 gives about 0.502.
ImVec4 colour(GuiColour c) {
  return {static_cast<float>(c.r) / 255.0f, static_cast<float>(c.g) / 255.0f, static_cast<float>(c.b) / 255.0f,
          static_cast<float>(c.a) / 255.0f};
}

}  // namespace

void install_gui_visuals(const GuiVisuals& v, float zoom, ImGuiStyle& style) {
  ImVec4* c = style.Colors;
  c[ImGuiCol_Text] = colour(v.text);
  c[ImGuiCol_TextDisabled] = colour(v.noninteractive.fg_stroke.colour);
  c[ImGuiCol_WindowBg] = colour(v.window_fill);
  c[ImGuiCol_PopupBg] = colour(v.window_fill);
  c[ImGuiCol_Border] = colour(v.window_stroke.colour);
  c[ImGuiCol_MenuBarBg] = colour(v.panel_fill);
  // Frames share one fill in their plain, hovered and active states, as does the scrollbar track,
  // so a field keeps its colour under the pointer.
  for (ImGuiCol sunken : {ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive, ImGuiCol_ScrollbarBg})
    c[sunken] = colour(v.extreme_bg);
  c[ImGuiCol_Button] = colour(v.inactive.bg_fill);
  c[ImGuiCol_ButtonHovered] = colour(v.hovered.bg_fill);
  c[ImGuiCol_ButtonActive] = colour(v.active.bg_fill);
  for (ImGuiCol row : {ImGuiCol_Header, ImGuiCol_HeaderHovered, ImGuiCol_HeaderActive, ImGuiCol_TextSelectedBg})
    c[row] = colour(v.highlight);
  for (ImGuiCol mark : {ImGuiCol_CheckMark, ImGuiCol_SliderGrab, ImGuiCol_SliderGrabActive})
    c[mark] = colour(v.selection);
  c[ImGuiCol_NavHighlight] = colour(v.active.bg_stroke.colour);
  c[ImGuiCol_Separator] = colour(v.noninteractive.bg_stroke.colour);
  c[ImGuiCol_SeparatorHovered] = colour(v.hovered.bg_stroke.colour);
  c[ImGuiCol_SeparatorActive] = colour(v.active.bg_stroke.colour);

  // Point sizes are scaled by zoom: a rounding of 4 at zoom 1.5 becomes 6.
  style.FrameRounding = v.inactive.rounding * zoom;
  style.FrameBorderSize = v.inactive.bg_stroke.width * zoom;
  style.WindowRounding = v.window_rounding * zoom;
  style.WindowBorderSize = v.window_stroke.width * zoom;
  style.PopupBorderSize = v.window_stroke.width * zoom;
  style.ItemSpacing = {v.item_spacing_x * zoom, v.item_spacing_y * zoom};
  style.FramePadding = {v.button_padding_x * zoom, v.button_padding_y * zoom};
}

ImVec4 apply_theme_style(const std::optional<ThemeVisuals>& visuals, bool dark, float zoom) {
  ImGuiStyle style;
  if (dark)
    ImGui::StyleColorsDark(&style);
  else
    ImGui::StyleColorsLight(&style);
  // With no visuals, the window is cleared with the stock style's window background.
  ImVec4 clear = style.Colors[ImGuiCol_WindowBg];
  InstalledRecord& record = installed_record();
  record.context = ImGui::GetCurrentContext();
  // Cleared before the check, so that a stock-style call reports no earlier visuals.
  record.installed.reset();
  if (visuals) {
    record.installed = InstalledGuiVisuals{visuals->of(dark), zoom};
    install_gui_visuals(visuals->of(dark), zoom, style);
    clear = colour(visuals->of(dark).panel_fill);
  }
  // The whole style is assigned, so anything set on the context's style before is replaced.
  ImGui::GetStyle() = style;
  return clear;
}

const InstalledGuiVisuals* installed_gui_visuals() {
  const InstalledRecord& record = installed_record();
  // Null for a context other than the one recorded, or when only the stock style was applied.
  if (record.context != ImGui::GetCurrentContext() || !record.installed) return nullptr;
  return &*record.installed;
}

}  // namespace korvane
