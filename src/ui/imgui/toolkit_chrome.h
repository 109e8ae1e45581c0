#pragma once
// What the window draws over Dear ImGui's own widgets so that they show the
// whole theme (platform/gui_visuals.h): the toolkit knows one outline for
// every widget state, draws no shadows, has a one-pixel text cursor in the
// text colour and no warning, error or code colours. Everything here reads
// the visuals installed last (installed_gui_visuals) and draws nothing while
// the toolkit's stock style is in use.
#include <imgui.h>

#include <cstdint>
#include <string>

#include "platform/gui_visuals.h"

namespace korvane {

// The state of one widget, as the theme's outlines tell them apart.
enum class ItemState : uint8_t { Inactive, Hovered, Active };
const GuiWidgetVisuals& widget_visuals(const GuiVisuals& v, ItemState state);

// The shape of the last item's frame.
enum class ItemFrame : uint8_t {
  Box,       // the whole item: buttons, text fields, sliders, combo boxes
  CheckBox,  // the square at the item's left
  Radio,     // the circle at the item's left
  Own,       // the item sits in a box that draws its own outline: the text cursor only
};

// Draws over the last item what the toolkit leaves out: the outline of its
// state when hovered (text_dim) or active (accent, 1.5 points) over the
// toolkit's one border, and the text cursor of an active text field in the
// theme's width and colour. Call right after every framed widget; a combo
// box only while its list is closed (open, it keeps the plain outline).
void item_chrome(ItemFrame frame = ItemFrame::Box);
// `ImGui::Button(...)` written as `with_chrome(ImGui::Button(...))`: the
// widget first, then its chrome, and the widget's answer.
inline bool with_chrome(bool answer, ItemFrame frame = ItemFrame::Box) {
  item_chrome(frame);
  return answer;
}

// Text fields with their chrome: `ImGui::InputText` and
// `ImGui::InputTextMultiline` on a string. The toolkit draws a field's text
// itself, so its characters are handed to the fonts here.
bool text_field(const char* label, std::string* text, ImGuiInputTextFlags flags = 0,
                ItemFrame frame = ItemFrame::Box);
bool text_box(const char* label, std::string* text, const ImVec2& size, ImGuiInputTextFlags flags = 0);

// A block of widgets that take no input while `disabled` (the toolkit's
// disabled block), shown in the theme's non-interactive look: its fill,
// text and outline instead of the toolkit's fade of the usual colours.
// Always pair with end_non_interactive; blocks nest.
void begin_non_interactive(bool disabled);
void end_non_interactive();

// The shadows of the frame's toolkit windows, behind each window: the
// window shadow under titled windows, the pop-up shadow under pop-ups,
// menus, tooltips and floating panels. Windows without a background of
// their own (the window's layers, which paint their own shadows) get none.
// Call once a frame after every widget, before ImGui::Render.
void paint_toolkit_chrome();

// Texts in the theme's warning and error colours, and text set on the code
// background.
void warning_text(const char* text);
void error_text(const char* text);
void code_text(const char* text);

}  // namespace korvane
