#pragma once
// The look of the GUI toolkit's own widgets (text fields, sliders, combo
// boxes, scroll areas, tooltips) in one theme. The window builds one record
// per theme from its palette and hands both to the shell at start; the
// shell installs the one of the window's theme into the toolkit's style.
//
// The record holds every value the window decides. Dear ImGui 1.86 draws no
// shadows, has no text cursor style, no warning, error or code colours and
// one border colour and width for every widget state: the window draws
// those itself over the toolkit's widgets (ui/imgui/toolkit_chrome.h).
#include <cstdint>

namespace korvane {

// Red, green, blue and alpha bytes with straight (not premultiplied) alpha,
// as the toolkit takes them.
struct GuiColour {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 255;
  bool operator==(const GuiColour&) const = default;
};

struct GuiStroke {
  float width = 0.0f;  // points
  GuiColour colour;
  bool operator==(const GuiStroke&) const = default;
};

struct GuiShadow {
  float offset_x = 0.0f;  // points right
  float offset_y = 0.0f;  // points down
  float blur = 0.0f;
  GuiColour colour;
  bool operator==(const GuiShadow&) const = default;
};

// One widget state.
struct GuiWidgetVisuals {
  GuiColour bg_fill;
  GuiStroke bg_stroke;  // the outline
  GuiStroke fg_stroke;  // text and icons
  float rounding = 0.0f;
  float expansion = 0.0f;
  bool operator==(const GuiWidgetVisuals&) const = default;
};

struct GuiVisuals {
  bool dark_mode = false;
  GuiColour text;  // overrides every widget's text colour
  GuiWidgetVisuals noninteractive;
  GuiWidgetVisuals inactive;
  GuiWidgetVisuals hovered;
  GuiWidgetVisuals active;
  GuiWidgetVisuals open;
  GuiColour panel_fill;
  GuiColour extreme_bg;  // text fields and other sunken areas
  GuiColour window_fill;
  GuiStroke window_stroke;
  float window_rounding = 0.0f;
  GuiShadow window_shadow;
  GuiShadow popup_shadow;
  GuiStroke text_cursor;
  GuiColour warning;
  GuiColour error;
  GuiColour code_bg;
  GuiColour selection;  // checked marks, slider grabs, keyboard focus
  GuiColour highlight;  // selected rows and text, menu items under the pointer
  // Spacing, in points.
  float item_spacing_x = 0.0f;
  float item_spacing_y = 0.0f;
  float button_padding_x = 0.0f;
  float button_padding_y = 0.0f;
  bool operator==(const GuiVisuals&) const = default;
};

struct ThemeVisuals {
  GuiVisuals light;
  GuiVisuals dark;
  const GuiVisuals& of(bool is_dark) const { return is_dark ? dark : light; }
};

}  // namespace korvane
