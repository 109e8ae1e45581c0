#pragma once
// Shared widgets on the toolkit: each takes its place in the current
// window, paints through the painter and reports this frame's interaction.
#include <array>
#include <optional>
#include <string_view>

#include "ui/painter.h"
#include "ui/shared_widgets.h"
#include "ui/theme_palette.h"
#include "ui/toolbar_button.h"

namespace korvane {

struct WidgetResponse {
  bool clicked = false;  // a primary click, or the toolkit's keyboard activation
  bool hovered = false;
};

// A toolbar button with its top-left corner at `at` (GUI points; `zoom`
// desktop points per GUI point), as one clickable rectangle named `id`.
WidgetResponse toolbar_button(Painter& painter, float zoom, Pt at, const char* id, const ToolbarButtonLook& look,
                              const ThemePalette& pal);

// A switch row as wide as the window's available width; flips `value` when
// clicked. Rows in a disabled area (ImGui::BeginDisabled) draw dim and
// take no clicks.
WidgetResponse toggle_switch_row(Painter& painter, float zoom, bool& value, std::string_view label,
                                 const ThemePalette& pal);
// Three segments as wide as the available width; the one clicked this
// frame, also when it is the selected one.
std::optional<size_t> segmented_choice(Painter& painter, float zoom, const std::array<std::string_view, 3>& labels,
                                       size_t selected, const ThemePalette& pal);
// A caption line with 2 points of space above and below. At 12 points: at
// 10.5, a section's caption was too small to read on either theme.
inline constexpr float kCaptionPoints = 12.0f;
void small_caption(Painter& painter, float zoom, Rgba colour, std::string_view text);
// A one-point rule across the available width, 8 points of space around.
void separator_line(Painter& painter, float zoom, Rgba colour);

}  // namespace korvane
