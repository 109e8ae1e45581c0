/*
 * Checks that the GUI visuals of both themes match a fixed table and that apply_theme_style
 * carries them into the Dear ImGui style. The second test applies each theme in turn in a private
 * ImGui context and reads back colours and zoom-scaled sizes. It then applies no visuals and
 * expects the stock light style back.
 */
#include "ui/theme_visuals.h"

#include <gtest/gtest.h>

#include "platform/gui_style.h"
#include "platform/shell.h"

namespace korvane {
namespace {

GuiColour hex(uint32_t rgb, uint8_t a = 255) {
  // Each shift brings one byte to the low end, and the uint8_t cast drops the higher bits. For
  // example, hex(0xD9622B) is {0xD9, 0x62, 0x2B, 255}, and hex(0, a) is black with alpha a, as the
  // shadows use.
  return {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb), a};
}

TEST(ThemeVisuals, BothThemesFollowTheTable) {
  struct Want {
    bool dark;
    uint32_t text, control, bg, border, text_dim, accent, accent_soft, plain_fill, plain_text, cursor, warning, code;
    uint8_t shadow_alpha;
  } themes[] = {
      {true, 0xE9ECF3, 0x202530, 0x1B1F27, 0x2E3441, 0x8A93A8, 0xFF8A4C, 0x382822, 0x1B1B1B, 0x8C8C8C, 0xC0DEFF,
       0xFF8F00, 0x404040, 96},
      {false, 0x1D2330, 0xFFFFFF, 0xF6F7F9, 0xCFD4DE, 0x5D667A, 0xD9622B, 0xF3D3C2, 0xF8F8F8, 0x505050, 0x00537D,
       0xFF6400, 0xE6E6E6, 25},
  };
  for (const Want& w : themes) {
    SCOPED_TRACE(w.dark ? "dark" : "light");
    const GuiVisuals v = theme_visuals(w.dark);
    EXPECT_EQ(v.dark_mode, w.dark);
    EXPECT_EQ(v.text, hex(w.text));
    const GuiStroke outline{1.0f, hex(w.border)};
    const GuiStroke ink{1.0f, hex(w.text)};
    // All widget states share rounding 8 and the trailing 0. Hovered differs from inactive only in
    // its outline colour (text_dim), and active widens the outline to 1.5 in accent.
    EXPECT_EQ(v.noninteractive, (GuiWidgetVisuals{hex(w.plain_fill), outline, {1.0f, hex(w.plain_text)}, 8, 0}));
    EXPECT_EQ(v.inactive, (GuiWidgetVisuals{hex(w.control), outline, ink, 8, 0}));
    EXPECT_EQ(v.hovered, (GuiWidgetVisuals{hex(w.control), {1.0f, hex(w.text_dim)}, ink, 8, 0}));
    EXPECT_EQ(v.active, (GuiWidgetVisuals{hex(w.control), {1.5f, hex(w.accent)}, ink, 8, 0}));
    EXPECT_EQ(v.open, v.inactive);
    EXPECT_EQ(v.panel_fill, hex(w.bg));
    EXPECT_EQ(v.extreme_bg, hex(w.bg));
    EXPECT_EQ(v.window_fill, hex(w.control));
    EXPECT_EQ(v.window_stroke, outline);
    EXPECT_EQ(v.window_rounding, 12.0f);
    EXPECT_EQ(v.window_shadow, (GuiShadow{10, 20, 15, hex(0, w.shadow_alpha)}));
    EXPECT_EQ(v.popup_shadow, (GuiShadow{6, 10, 8, hex(0, w.shadow_alpha)}));
    EXPECT_EQ(v.text_cursor, (GuiStroke{2.0f, hex(w.cursor)}));
    EXPECT_EQ(v.warning, hex(w.warning));
    EXPECT_EQ(v.error, hex(0xFF0000));
    EXPECT_EQ(v.code_bg, hex(w.code));
    EXPECT_EQ(v.selection, hex(w.accent));
    EXPECT_EQ(v.highlight, hex(w.accent_soft));
    EXPECT_EQ(v.item_spacing_x, 6.0f);
    EXPECT_EQ(v.item_spacing_y, 5.0f);
    EXPECT_EQ(v.button_padding_x, 9.0f);
    EXPECT_EQ(v.button_padding_y, 4.0f);
  }
  // of(dark) must return exactly what theme_visuals builds for that theme.
  EXPECT_EQ(window_theme_visuals().of(true), theme_visuals(true));
  EXPECT_EQ(window_theme_visuals().of(false), theme_visuals(false));
}

// A bare GUI context of its own, left as it was found.
struct GuiContext {
  // previous is declared first, so it is read before CreateContext runs. In the other order, with
  // no prior context, the new context itself could be saved as the one to restore.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGuiContext* own = ImGui::CreateContext();
  GuiContext() { ImGui::SetCurrentContext(own); }
  ~GuiContext() {
    // DestroyContext clears the current context when it destroys it, so the saved one is set back
    // only afterwards.
    ImGui::DestroyContext(own);
    ImGui::SetCurrentContext(previous);
  }
};

ImVec4 as_float(GuiColour c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f}; }

void expect_colour(ImGuiCol which, GuiColour want) {
  const ImVec4 got = ImGui::GetStyle().Colors[which];
  const ImVec4 w = as_float(want);
  // EXPECT_FLOAT_EQ allows a few units in the last place, and the streamed name labels the failing
  // slot.
  EXPECT_FLOAT_EQ(got.x, w.x) << ImGui::GetStyleColorName(which);
  EXPECT_FLOAT_EQ(got.y, w.y) << ImGui::GetStyleColorName(which);
  EXPECT_FLOAT_EQ(got.z, w.z) << ImGui::GetStyleColorName(which);
  EXPECT_FLOAT_EQ(got.w, w.w) << ImGui::GetStyleColorName(which);
}

TEST(ThemeVisuals, ReachTheToolkitStyle) {
  GuiContext context;
  const ThemeVisuals visuals = window_theme_visuals();
  // Both themes run in one context, dark first, so the light pass also shows that every checked
  // value is overwritten rather than left over from dark.
  for (bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    const GuiVisuals& v = visuals.of(dark);
    const ImVec4 clear = apply_theme_style(visuals, dark, kGuiZoom);
    EXPECT_FLOAT_EQ(clear.x, as_float(v.panel_fill).x);
    const ImGuiStyle& style = ImGui::GetStyle();
    expect_colour(ImGuiCol_Text, v.text);
    expect_colour(ImGuiCol_WindowBg, v.window_fill);
    expect_colour(ImGuiCol_FrameBg, v.extreme_bg);
    expect_colour(ImGuiCol_FrameBgHovered, v.extreme_bg);
    expect_colour(ImGuiCol_Button, v.inactive.bg_fill);
    expect_colour(ImGuiCol_ButtonActive, v.active.bg_fill);
    expect_colour(ImGuiCol_Border, v.window_stroke.colour);
    expect_colour(ImGuiCol_NavHighlight, v.active.bg_stroke.colour);
    expect_colour(ImGuiCol_TextSelectedBg, v.highlight);
    expect_colour(ImGuiCol_CheckMark, v.selection);
    expect_colour(ImGuiCol_TextDisabled, v.noninteractive.fg_stroke.colour);
    EXPECT_FLOAT_EQ(style.FrameRounding, 8 * kGuiZoom);
    EXPECT_FLOAT_EQ(style.WindowRounding, 12 * kGuiZoom);
    EXPECT_FLOAT_EQ(style.FrameBorderSize, kGuiZoom);
    EXPECT_FLOAT_EQ(style.WindowBorderSize, kGuiZoom);
    EXPECT_FLOAT_EQ(style.ItemSpacing.x, 6 * kGuiZoom);
    EXPECT_FLOAT_EQ(style.ItemSpacing.y, 5 * kGuiZoom);
    EXPECT_FLOAT_EQ(style.FramePadding.x, 9 * kGuiZoom);
    EXPECT_FLOAT_EQ(style.FramePadding.y, 4 * kGuiZoom);
    // What the visuals do not decide keeps the stock value of the theme.
    ImGuiStyle stock;
    // StyleColorsDark and StyleColorsLight write only the Colors array, so stock keeps
    // ImGuiStyle's default sizes next to the theme's stock colours.
    if (dark)
      ImGui::StyleColorsDark(&stock);
    else
      ImGui::StyleColorsLight(&stock);
    EXPECT_EQ(style.ScrollbarSize, stock.ScrollbarSize);
    EXPECT_EQ(style.Colors[ImGuiCol_TitleBgActive].x, stock.Colors[ImGuiCol_TitleBgActive].x);
  }
  // Without the window's visuals the stock style of the theme.
  apply_theme_style(std::nullopt, false, kGuiZoom);
  ImGuiStyle stock;
  ImGui::StyleColorsLight(&stock);
  // The light pass had set FrameRounding to 8 × kGuiZoom, so matching stock here shows that
  // applying no visuals resets it.
  EXPECT_EQ(ImGui::GetStyle().Colors[ImGuiCol_Text].x, stock.Colors[ImGuiCol_Text].x);
  EXPECT_EQ(ImGui::GetStyle().FrameRounding, stock.FrameRounding);
}

}  // namespace
}  // namespace korvane
