#pragma once
// What the toolbar rows' controls do to the window state, and the texts,
// colours and widths they derive from it: the parts of the rows that need
// no GUI toolkit.
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "ui/theme_palette.h"

namespace korvane {

// --- Left group -------------------------------------------------------------

// The Record button's base colour: magenta while a disinterleave recording
// is armed or running, else the palette's danger colour.
Rgba record_button_base(const ThemePalette& pal, const AppState& app);
// Its fill: darkened while recording, lightened under the pointer.
Rgba record_button_fill(const ThemePalette& pal, const AppState& app, bool hovered);

// A click on the Monitor button, with Ctrl or without.
void monitor_click(AppState& app, bool ctrl);
std::string monitor_tooltip(const AppState& app);

// The width the left group needs, from the distance already used up to
// the place of the estimate (Redo's right edge) and the Record options
// button's width.
float left_group_width(float used, bool has_peers, float record_options_width);

// --- Transport row ----------------------------------------------------------

// "Off", the one target's name, or "Multiple".
std::string_view snap_label(const Snap& snap);
// The widest text of each time format, to size the time box.
std::string_view time_template(TimeFormat fmt);

// To start: the play position to 0, no selection, `ToStart` pushed, and a
// scrolled view back at the start.
void transport_to_start(AppState& app);

// The width the transport row needs, from the width used up to the
// varispeed knob and the widths of the "Auto-scroll" and "Takes" labels.
float transport_row_width(float used, float autoscroll_label, float takes_label);

// A click on segment `segment` (0 Waveform, 1 Spectrum) of the view switch.
void view_switch_click(AppState& app, size_t segment, bool shift);
bool view_segment_selected(DisplayMode display, size_t segment);

}  // namespace korvane
