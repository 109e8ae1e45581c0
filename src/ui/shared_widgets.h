#pragma once
// The shared small widgets besides the toolbar button (ui/toolbar_button.h),
// as pure painting: framed boxes, switch rows and three-way segmented
// choices, and the text placement they share. The toolkit side is
// ui/imgui/imgui_widgets.h.
#include <array>
#include <optional>
#include <string_view>

#include "ui/painter.h"
#include "ui/theme_palette.h"

namespace korvane {

// A framed box: surface fill, radius 8, a border outline, or a faded
// accent one when highlighted.
void panel_frame(Painter& p, const ThemePalette& pal, UiRect r, bool highlighted);

// A switch row: label at the left, the pill switch 18 points from the
// right edge.
inline constexpr float kSwitchRowHeight = 26.0f;
void paint_toggle_switch_row(Painter& p, const ThemePalette& pal, UiRect row, bool on, std::string_view label,
                             bool enabled);

// A part of a panel that opens and closes: how far open it is (0 to 1)
// after `seconds` more of the movement towards `open`, and the share of its
// height shown at that point (eased at both ends).
inline constexpr float kOpeningSeconds = 0.15f;
float step_opening(float openness, bool open, float seconds);
float opening_height_share(float openness);

// A box of three segments; `hovered` is the segment under the pointer.
inline constexpr float kSegmentedHeight = 32.0f;
std::array<UiRect, 3> segment_rects(UiRect box);
void paint_segmented_choice(Painter& p, const ThemePalette& pal, UiRect box,
                            const std::array<std::string_view, 3>& labels, size_t selected,
                            std::optional<size_t> hovered);

// Text centred vertically on `cy` with its left edge at `x`; the measured
// width is returned.
float text_left(Painter& p, float x, float cy, std::string_view s, float size, FontFace face, Rgba c);
// Text centred on `centre`.
void text_centred(Painter& p, Pt centre, std::string_view s, float size, FontFace face, Rgba c);

}  // namespace korvane
