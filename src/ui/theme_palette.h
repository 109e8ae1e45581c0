#pragma once
// The named colours every panel of the window draws with, in the light and
// the dark theme. A panel builds the palette at the start of its frame from
// the window's theme flag and hands it down by reference, so a change of
// theme shows everywhere in the next frame.
#include "ui/colour.h"

namespace korvane {

struct ThemePalette {
  Rgba bg;           // fill of the window's panels
  Rgba surface;      // raised areas inside a row: transport bar, boxes
  Rgba control;      // buttons and popup menus; base of the hover fill
  Rgba text;         // labels, icons, values
  Rgba text_dim;     // secondary text, the ruler
  Rgba border;       // one-point outlines and row separators
  Rgba accent;       // label and outline of an active control
  Rgba accent_soft;  // fill of an active control
  Rgba text_faint;   // muted waveform colour, take and mini-view overviews
  Rgba tint;         // light tint
  Rgba danger;       // the Record button
  bool operator==(const ThemePalette&) const = default;
};

// The dark values when `dark` is set, the light values otherwise.
ThemePalette theme_palette(bool dark);

// Fill of a hovered button that is not active: control × 0.93 + text × 0.07.
Rgba hover_fill(const ThemePalette& p);

// Outline faded to k, alpha included, so it draws semi-transparent
// (0.6 for an active toolbar button, 0.7 for a highlighted framed box).
inline Rgba faded(Rgba c, float k) { return scale_colour(c, k); }

}  // namespace korvane
