#pragma once
// Installs the window's visuals into Dear ImGui's style. Sizes are given in
// points and land in the toolkit's coordinates times the zoom.
#include <imgui.h>

#include <optional>

#include "platform/gui_visuals.h"

namespace korvane {

// Writes the visuals over `style`; fields the visuals do not decide keep
// what `style` holds.
void install_gui_visuals(const GuiVisuals& visuals, float zoom, ImGuiStyle& style);

// Replaces the current context's style with the toolkit's stock style of
// the theme carrying the window's visuals (the stock style alone without
// them). Returns the colour to clear the window with.
ImVec4 apply_theme_style(const std::optional<ThemeVisuals>& visuals, bool dark, float zoom);

// The visuals apply_theme_style installed last in the current context and
// the zoom they were installed at, for what the window draws over the
// toolkit's widgets (shadows, per-state outlines, the text cursor); none
// while the context has the stock style.
struct InstalledGuiVisuals {
  GuiVisuals visuals;
  float zoom = 1.0f;
};
const InstalledGuiVisuals* installed_gui_visuals();

}  // namespace korvane
