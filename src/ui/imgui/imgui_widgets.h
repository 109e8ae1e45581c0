#pragma once
// Shared widgets on the toolkit: each takes its place in the current
// window, paints through the painter and reports this frame's interaction.
#include "ui/painter.h"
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

}  // namespace korvane
