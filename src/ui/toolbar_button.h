#pragma once
// The toolbar button's size and look: an optional icon, an optional label
// and caret, on a rounded background whose colours follow its state. The
// toolkit side (space, hover, clicks) is ui/imgui/imgui_widgets.h.
#include <optional>
#include <string_view>

#include "ui/icons.h"
#include "ui/painter.h"
#include "ui/theme_palette.h"

namespace korvane {

inline constexpr float kToolbarButtonHeight = 28.0f;

struct ToolbarButtonLook {
  Icon icon = Icon::None;
  std::string_view label;
  bool caret = false;
  bool active = false;
  float min_width = 0.0f;
  bool frameless = false;
};

// Margin + icon + label + caret + margin, at least the minimum width.
float toolbar_button_width(const ToolbarButtonLook& look, const TextMeasurer& measurer);

struct ToolbarButtonColours {
  std::optional<Rgba> fill;
  std::optional<Rgba> outline;  // one point wide
  Rgba content;
};
// An active button shows no hover change.
ToolbarButtonColours toolbar_button_colours(const ToolbarButtonLook& look, bool hovered, const ThemePalette& pal);

void paint_toolbar_button(Painter& painter, UiRect r, const ToolbarButtonLook& look, bool hovered,
                          const ThemePalette& pal);

}  // namespace korvane
