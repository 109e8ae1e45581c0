/*
 * Maps the window's palette onto the toolkit's GuiVisuals for one theme, turning each palette
 * colour into straight alpha on the way. Widget states share the 8-point rounding and differ
 * mainly in outline: border when inactive or open, dim text when hovered, a 1.5-point accent
 * stroke when active. window_theme_visuals builds the light set, then the dark one, for the shell.
 */
#include "ui/theme_visuals.h"

namespace korvane {

namespace {

constexpr float kWidgetRounding = 8.0f;
constexpr float kWindowRounding = 12.0f;

GuiColour hex(uint32_t rgb, uint8_t alpha = 255) {
  // Splits 0xRRGGBB by shifts; each cast keeps only the low byte of its shifted value.
  return {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb), alpha};
}

GuiWidgetVisuals widget(GuiColour fill, GuiStroke outline, GuiStroke text) {
  return {fill, outline, text, kWidgetRounding, 0.0f};
}

}  // namespace

GuiColour gui_colour(Rgba c) {
  // The toolkit takes straight alpha, so the palette colour is converted before its channels are
  // copied.
  const Rgba s = straight_alpha(c);
  return {s.r, s.g, s.b, s.a};
}

GuiVisuals theme_visuals(bool dark) {
  const ThemePalette p = theme_palette(dark);
  const GuiColour text = gui_colour(p.text);
  const GuiColour control = gui_colour(p.control);
  const GuiStroke outline{1.0f, gui_colour(p.border)};
  const GuiStroke text_stroke{1.0f, text};
  // One shadow colour for windows and popups: black at alpha 96 in the dark theme, 25 in the light
  // one.
  const GuiColour shadow = hex(0x000000, dark ? 96 : 25);

  GuiVisuals v;
  v.dark_mode = dark;
  v.text = text;
  // Non-interactive widgets use fixed greys, not palette colours.
  v.noninteractive = widget(dark ? hex(0x1B1B1B) : hex(0xF8F8F8), outline,
                            {1.0f, dark ? hex(0x8C8C8C) : hex(0x505050)});
  v.inactive = widget(control, outline, text_stroke);
  v.hovered = widget(control, {1.0f, gui_colour(p.text_dim)}, text_stroke);
  v.active = widget(control, {1.5f, gui_colour(p.accent)}, text_stroke);
  v.open = widget(control, outline, text_stroke);
  v.panel_fill = gui_colour(p.bg);
  v.extreme_bg = gui_colour(p.bg);
  v.window_fill = control;
  v.window_stroke = outline;
  v.window_rounding = kWindowRounding;
  v.window_shadow = {10.0f, 20.0f, 15.0f, shadow};
  v.popup_shadow = {6.0f, 10.0f, 8.0f, shadow};
  v.text_cursor = {2.0f, dark ? hex(0xC0DEFF) : hex(0x00537D)};
  v.warning = dark ? hex(0xFF8F00) : hex(0xFF6400);
  v.error = hex(0xFF0000);
  v.code_bg = dark ? hex(0x404040) : hex(0xE6E6E6);
  v.selection = gui_colour(p.accent);
  v.highlight = gui_colour(p.accent_soft);
  v.item_spacing_x = 6.0f;
  v.item_spacing_y = 5.0f;
  v.button_padding_x = 9.0f;
  v.button_padding_y = 4.0f;
  return v;
}

ThemeVisuals window_theme_visuals() { return {theme_visuals(false), theme_visuals(true)}; }

}  // namespace korvane
