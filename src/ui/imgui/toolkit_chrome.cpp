#include "ui/imgui/toolkit_chrome.h"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/glyph_supply.h"
#include "platform/gui_style.h"
#include "platform/toolkit_text.h"
#include "ui/imgui/imgui_painter.h"

namespace korvane {

namespace {

ImU32 imgui_colour(GuiColour c) { return IM_COL32(c.r, c.g, c.b, c.a); }

Rgba premultiplied(GuiColour c) {
  const float a = static_cast<float>(c.a) / 255.0f;
  return {colour_byte(c.r * a), colour_byte(c.g * a), colour_byte(c.b * a), c.a};
}

// The toolkit's cursor of an active text field, drawn again over its own in
// the theme's width and colour, blinking with it.
void text_cursor(const GuiStroke& stroke, float zoom) {
  ImGuiContext& g = *GImGui;
  const ImGuiID id = g.LastItemData.ID;
  const ImGuiInputTextState* state = ImGui::GetInputTextState(id);
  if (!state || g.ActiveId != id) return;
  const bool visible = !g.IO.ConfigInputTextCursorBlink || state->CursorAnim <= 0.0f ||
                       std::fmod(state->CursorAnim, 1.20f) <= 0.80f;
  if (!visible) return;

  // A multi-line field is a child window whose content scrolls; a one-line
  // field starts inside the frame's padding and scrolls sideways.
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImDrawList* list = window->DrawList;
  const ImRect frame = g.LastItemData.Rect;
  ImVec2 origin(frame.Min.x + g.Style.FramePadding.x, frame.Min.y + g.Style.FramePadding.y);
  ImRect clip = frame;
  if (state->Flags & ImGuiInputTextFlags_Multiline) {
    if (window->DC.ChildWindows.empty()) return;
    ImGuiWindow* child = window->DC.ChildWindows.back();
    if (child->Pos.x != frame.Min.x || child->Pos.y != frame.Min.y) return;
    list = child->DrawList;
    origin = child->DC.CursorStartPos;
    clip = child->InnerClipRect;
  }

  // The cursor's line and its offset in that line, as the toolkit measures.
  const ImWchar* text = state->TextW.Data;
  const int cursor = std::clamp(state->Stb.cursor, 0, state->CurLenW);
  int line = 1;
  int line_start = 0;
  for (int i = 0; i < cursor; ++i)
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  const float scale = g.FontSize / g.Font->FontSize;
  float x = 0.0f;
  for (int i = line_start; i < cursor; ++i)
    if (text[i] != '\r') x += g.Font->GetCharAdvance(text[i]) * scale;

  const ImVec2 at(std::floor(origin.x + x - state->ScrollX), std::floor(origin.y + static_cast<float>(line) * g.FontSize));
  const ImVec2 top(at.x, at.y - g.FontSize + 0.5f), bottom(at.x, at.y - 1.5f);
  list->PushClipRect(clip.Min, clip.Max, true);
  list->AddLine(top, bottom, imgui_colour(stroke.colour), stroke.width * zoom);
  list->PopClipRect();
}

// The shadow is painted last and then moved in front of everything the
// window drew, as the toolkit moves a modal window's dimming: a clip of its
// own keeps the shadow's draw commands apart from the window's.
void shadow_behind(ImGuiWindow* window, const GuiShadow& shadow, float zoom) {
  ImDrawList* list = window->DrawList;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  list->PushClipRect(ImVec2(vp->Pos.x - 3.0f, vp->Pos.y - 3.0f),
                     ImVec2(vp->Pos.x + vp->Size.x + 3.0f, vp->Pos.y + vp->Size.y + 3.0f), false);
  const int first = list->CmdBuffer.Size - 1;
  const size_t before = static_cast<size_t>(list->IdxBuffer.Size);
  ImGuiPainter painter(list, zoom);
  const UiRect r{window->Pos.x / zoom, window->Pos.y / zoom, (window->Pos.x + window->Size.x) / zoom,
                 (window->Pos.y + window->Size.y) / zoom};
  painter.shadow(r, window->WindowRounding / zoom,
                 ShadowStyle{{shadow.offset_x, shadow.offset_y}, shadow.blur, 0.0f, premultiplied(shadow.colour)});
  const int end = list->CmdBuffer.Size;
  const bool drawn = static_cast<size_t>(list->IdxBuffer.Size) > before;
  list->PopClipRect();
  if (!drawn || first <= 0) return;
  std::rotate(list->CmdBuffer.Data, list->CmdBuffer.Data + first, list->CmdBuffer.Data + end);
}

void coloured_text(GuiColour colour, const char* text) {
  ImGui::PushStyleColor(ImGuiCol_Text, imgui_colour(colour));
  ImGui::TextUnformatted(ToolkitLabel(text).c_str());
  ImGui::PopStyleColor();
}

}  // namespace

const GuiWidgetVisuals& widget_visuals(const GuiVisuals& v, ItemState state) {
  switch (state) {
    case ItemState::Hovered: return v.hovered;
    case ItemState::Active: return v.active;
    case ItemState::Inactive: break;
  }
  return v.inactive;
}

namespace {

// Runs a text widget on `text` with stand-ins for the characters the
// toolkit cannot hold, and puts what it gave back into `text` with the real
// characters again: an edit keeps every character exactly. A text with
// more different such characters than there are stand-ins is shown, but
// not edited: the edit would lose the ones left out.
template <class Widget>
bool edit_text(const char* label, std::string* text, ImGuiInputTextFlags flags, Widget widget) {
  static ImGuiID refused = 0;  // the field whose edit was refused, while it stays active
  const ImGuiID id = ImGui::GetID(label);
  const bool editing = ImGui::GetActiveID() == id;
  if (!editing && refused == id) refused = 0;
  const bool stand_ins = may_need_stand_ins(*text);
  ToolkitText shown = stand_ins ? toolkit_text(*text, editing) : ToolkitText{};
  if (!shown.whole && editing && refused != id) {
    refused = id;
    tell_about_toolkit_text("This text has too many different characters to edit here: it is kept as it is");
  }
  if (!shown.whole || refused == id) flags |= ImGuiInputTextFlags_ReadOnly;
  std::string* field = stand_ins ? &shown.text : text;
  const std::string before = stand_ins ? shown.text : std::string();
  glyph_supply().note_toolkit_text(*field, ImGui::GetFont());
  const bool result = widget(field, flags | ImGuiInputTextFlags_CallbackCharFilter);
  if (ImGui::GetActiveID() == id) edit_field_text(id, *field);
  // Typed or pasted characters come with stand-ins too.
  if (stand_ins ? shown.text != before : may_need_stand_ins(*text)) *text = from_toolkit_text(*field);
  return result;
}

}  // namespace

bool text_field(const char* label, std::string* text, ImGuiInputTextFlags flags, ItemFrame frame) {
  return with_chrome(edit_text(label, text, flags,
                               [&](std::string* t, ImGuiInputTextFlags f) {
                                 return ImGui::InputText(label, t, f, toolkit_char_filter);
                               }),
                     frame);
}

bool text_box(const char* label, std::string* text, const ImVec2& size, ImGuiInputTextFlags flags) {
  return with_chrome(edit_text(label, text, flags, [&](std::string* t, ImGuiInputTextFlags f) {
    return ImGui::InputTextMultiline(label, t, size, f, toolkit_char_filter);
  }));
}

void item_chrome(ItemFrame frame) {
  const InstalledGuiVisuals* installed = installed_gui_visuals();
  ImGuiContext& g = *GImGui;
  if (!installed || g.LastItemData.ID == 0) return;
  const float zoom = installed->zoom;
  const bool active = ImGui::IsItemActive();
  if (active) text_cursor(installed->visuals.text_cursor, zoom);
  const ItemState state = active ? ItemState::Active : ImGui::IsItemHovered() ? ItemState::Hovered : ItemState::Inactive;
  // The toolkit's own outline is the inactive one.
  if (state == ItemState::Inactive || frame == ItemFrame::Own) return;

  const GuiStroke& outline = widget_visuals(installed->visuals, state).bg_stroke;
  const ImU32 colour = imgui_colour(outline.colour);
  const float width = outline.width * zoom;
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImRect r = g.LastItemData.Rect;
  const float box = ImGui::GetFrameHeight();
  // The same paths as the toolkit's borders, so that they cover them.
  switch (frame) {
    case ItemFrame::Box: list->AddRect(r.Min, r.Max, colour, g.Style.FrameRounding, 0, width); break;
    case ItemFrame::CheckBox:
      list->AddRect(r.Min, ImVec2(r.Min.x + box, r.Min.y + box), colour, g.Style.FrameRounding, 0, width);
      break;
    case ItemFrame::Radio: {
      const ImVec2 centre(std::round(r.Min.x + box * 0.5f), std::round(r.Min.y + box * 0.5f));
      list->AddCircle(centre, (box - 1.0f) * 0.5f, colour, 0, width);
      break;
    }
    case ItemFrame::Own: break;
  }
}

namespace {

constexpr ImGuiCol kNonInteractiveFills[] = {ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive,
                                             ImGuiCol_Button,  ImGuiCol_ButtonHovered,  ImGuiCol_ButtonActive};
constexpr int kNonInteractiveColours = static_cast<int>(std::size(kNonInteractiveFills)) + 2;

}  // namespace

void begin_non_interactive(bool disabled) {
  // The same pushes either way, so that the end pops what the begin pushed;
  // outside a disabled block they keep the colours in force. The colours
  // are the look: no fade over them (the toolkit takes the fade when the
  // block begins).
  const InstalledGuiVisuals* installed = installed_gui_visuals();
  const bool look = disabled && installed;
  const ImGuiStyle& style = ImGui::GetStyle();
  ImGui::PushStyleVar(ImGuiStyleVar_DisabledAlpha, look ? 1.0f : style.DisabledAlpha);
  ImGui::BeginDisabled(disabled);
  for (ImGuiCol fill : kNonInteractiveFills)
    ImGui::PushStyleColor(fill, look ? ImGui::ColorConvertU32ToFloat4(imgui_colour(installed->visuals.noninteractive.bg_fill))
                                     : style.Colors[fill]);
  ImGui::PushStyleColor(ImGuiCol_Text, look ? ImGui::ColorConvertU32ToFloat4(
                                                  imgui_colour(installed->visuals.noninteractive.fg_stroke.colour))
                                            : style.Colors[ImGuiCol_Text]);
  ImGui::PushStyleColor(ImGuiCol_Border, look ? ImGui::ColorConvertU32ToFloat4(
                                                    imgui_colour(installed->visuals.noninteractive.bg_stroke.colour))
                                              : style.Colors[ImGuiCol_Border]);
}

void end_non_interactive() {
  ImGui::PopStyleColor(kNonInteractiveColours);
  ImGui::EndDisabled();
  ImGui::PopStyleVar();
}

void paint_toolkit_chrome() {
  const InstalledGuiVisuals* installed = installed_gui_visuals();
  if (!installed) return;
  constexpr ImGuiWindowFlags kPopup = ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip |
                                      ImGuiWindowFlags_ChildMenu | ImGuiWindowFlags_NoTitleBar;
  for (ImGuiWindow* window : GImGui->Windows) {
    if (!window->Active || window->Hidden || window->IsFallbackWindow) continue;
    if (window->Flags & (ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_NoBackground)) continue;
    const GuiVisuals& v = installed->visuals;
    shadow_behind(window, (window->Flags & kPopup) ? v.popup_shadow : v.window_shadow, installed->zoom);
  }
}

void warning_text(const char* text) {
  if (const InstalledGuiVisuals* installed = installed_gui_visuals())
    coloured_text(installed->visuals.warning, text);
  else
    ImGui::TextUnformatted(ToolkitLabel(text).c_str());
}

void error_text(const char* text) {
  if (const InstalledGuiVisuals* installed = installed_gui_visuals())
    coloured_text(installed->visuals.error, text);
  else
    ImGui::TextUnformatted(ToolkitLabel(text).c_str());
}

void code_text(const char* user_text) {
  const ToolkitLabel label(user_text);
  const char* text = label.c_str();
  const InstalledGuiVisuals* installed = installed_gui_visuals();
  if (!installed) {
    ImGui::TextUnformatted(text);
    return;
  }
  // A small padded box behind the text, the text in its usual colour.
  const float pad = 2.0f * installed->zoom;
  const ImVec2 size = ImGui::CalcTextSize(text);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(at.x, at.y), ImVec2(at.x + size.x + 2 * pad, at.y + size.y),
                                            imgui_colour(installed->visuals.code_bg), pad);
  ImGui::SetCursorScreenPos(ImVec2(at.x + pad, at.y));
  ImGui::TextUnformatted(text);
}

}  // namespace korvane
