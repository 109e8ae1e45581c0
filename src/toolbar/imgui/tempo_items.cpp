// The tempo box with its step buttons, and the time-signature box with its
// list of choices.
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "app/window_tempo.h"
#include "platform/fonts.h"
#include "toolbar/imgui/toolbar_rows.h"
#include "toolbar/tempo_box.h"
#include "ui/imgui/toolkit_chrome.h"

namespace korvane {

namespace {

// Shows the tempo at the play position as whole and fraction parts, centred in the box without the
// step-button column, and turns clicks, drags and the wheel into tempo changes.
void show_tempo(AppState& app, ToolbarUi& ui, UiRect box) {
  Painter& p = ui.painter;
  // Leaves out the rightmost 24 points, where step_buttons makes its own items.
  const UiRect area{box.left, box.top, box.right - 24.0f, box.bottom};
  const ItemResponse res = interact(ui, "tempo_box", area);
  panel_frame(p, ui.pal, box, res.hovered);
  const float tempo = tempo_at_play_position(app);
  const TempoText t = tempo_display_text(tempo);
  const std::string fraction = "." + t.fraction;
  const TextMeasurer& m = p.measurer();
  const float whole_w = m.measure(t.whole, 15.5f, FontFace::Inter).x;
  const float frac_w = m.measure(fraction, 11.5f, FontFace::Inter).x;
  const float cy = (box.top + box.bottom) * 0.5f;
  // Centres the combined width: with a whole part 30 wide, a fraction 20 wide and an area centred
  // at 100, drawing starts at 75.
  const float x = (area.left + area.right) * 0.5f - (whole_w + frac_w) * 0.5f;
  text_left(p, x, cy, t.whole, 15.5f, FontFace::Inter, ui.pal.text);
  // The fraction follows the whole part, 2 points lower, in the smaller dim font.
  text_left(p, x + whole_w, cy + 2.0f, fraction, 11.5f, FontFace::Inter, ui.pal.text_dim);
  item_tooltip(res, "Tempo in BPM. Click to type. Drag or scroll for whole numbers; hold Shift for decimals.");

  const bool shift = ui.mods().shift;
  // A click switches the box into typing: tempo_edit holds the text so type_tempo draws from the
  // next frame, and the repaint brings that frame without further input.
  if (res.clicked) {
    app.tempo_edit = tempo_edit_text(tempo);
    app.tempo_edit_focus = true;
    ui.shell.request_repaint();
  }
  // Cleared at each press, before any drag of that press reaches tempo_drag.
  if (res.pressed) app.tempo_drag_rest = 0.0f;
  if (res.dragged && res.drag_dy != 0.0f) tempo_drag(app, res.drag_dy, shift);
  const Pt wheel = ui.wheel();
  // The horizontal and vertical wheel amounts are summed into one.
  if (res.hovered && wheel.x + wheel.y != 0.0f) tempo_scroll(app, wheel.x + wheel.y, shift);
}

// Draws the editing field over the box, then commits, cancels or keeps the text according to the
// frame's keys.
void type_tempo(AppState& app, ToolbarUi& ui, UiRect box) {
  Painter& p = ui.painter;
  p.fill_rounded_rect(box, 8.0f, ui.pal.surface);
  p.rounded_rect(box, 8.0f, 1.0f, faded(ui.pal.accent, 0.7f));
  const float z = ui.zoom;
  const UiRect field{box.left + 8.0f, box.top + 4.0f, box.right - 32.0f, box.bottom - 4.0f};
  ImFont* font = font_at(FontFace::Inter, 15.0f);
  if (font) ImGui::PushFont(font);
  const float font_px = ImGui::GetFontSize();
  // The vertical padding centres the font in the field. For the 24 point field of a 32 point box
  // at zoom 1 and a 15 pixel font, it is 4.5 above and below; max keeps it at 0 when the font is
  // taller.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(2.0f * z, std::max(0.0f, (field.height() * z - font_px) * 0.5f)));
  // The box's accent outline is the field's: the field draws none of its own.
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  // Transparent, so the painted surface shows through.
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::SetCursorScreenPos(ImVec2(field.left * z, field.top * z));
  ImGui::SetNextItemWidth(field.width() * z);
  // The field edits a copy, which below is written back, committed or dropped.
  std::string text = *app.tempo_edit;
  // The focus request stays pending until the field holds the focus, so
  // that no key typed meanwhile reaches the shortcuts.
  if (app.tempo_edit_focus) ImGui::SetKeyboardFocusHere();
  text_field("##tempo_edit", &text, ImGuiInputTextFlags_AutoSelectAll | ImGuiInputTextFlags_EnterReturnsTrue,
             ItemFrame::Own);
  // Cleared once the field is active, so the focus is not requested again each frame.
  if (ImGui::IsItemActive()) app.tempo_edit_focus = false;
  // The focus arrives in a later frame; draw it without waiting for input.
  if (app.tempo_edit_focus) ui.shell.request_repaint();
  // Read before the pops, while the field is still the last item.
  const bool lost = ImGui::IsItemDeactivated();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
  if (font) ImGui::PopFont();

  const bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) ||
                     ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter));
  const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape));
  // Enter or a focus loss finishes the edit, passing !escape. Escape deactivates the field too, so
  // it normally arrives here as a loss with false; an Escape without a loss only drops the edit.
  if (enter || lost)
    finish_tempo_edit(app, text, !escape);
  else if (escape)
    app.tempo_edit.reset();
  else
    app.tempo_edit = std::move(text);
}

// Two items stacked in the box's rightmost 24 points: the upper half is Faster and the lower half
// is Slower.
void step_buttons(AppState& app, ToolbarUi& ui, UiRect box) {
  const float cy = (box.top + box.bottom) * 0.5f;
  // The outer ID and the index give the two items named "step" distinct ImGui ids.
  ImGui::PushID("bpm_step");
  for (int i = 0; i < 2; ++i) {
    const UiRect r{box.right - 24.0f, i == 0 ? box.top : cy, box.right, i == 0 ? cy : box.bottom};
    ImGui::PushID(i);
    const ItemResponse res = interact(ui, "step", r);
    ImGui::PopID();
    // The tip points up (towards smaller y) on Faster, down on Slower.
    const float up = i == 0 ? 1.0f : -1.0f;
    const Pt c{(r.left + r.right) * 0.5f, (r.top + r.bottom) * 0.5f};
    // For Faster (up = 1) the ends sit 2 points below the centre and the tip 2 above; Slower flips
    // the signs.
    const std::array<Pt, 3> chevron{Pt{c.x - 4, c.y + 2 * up}, Pt{c.x, c.y - 2 * up}, Pt{c.x + 4, c.y + 2 * up}};
    ui.painter.polyline(chevron, 1.6f, res.hovered ? ui.pal.accent : ui.pal.text_dim);
    item_tooltip(res, i == 0 ? "Faster (+1 BPM, Shift for 0.1)" : "Slower (-1 BPM, Shift for 0.1)");
    // Steps by +1 or -1, passing Shift for the 0.1 step the tooltip describes.
    if (res.clicked) tempo_step(app, i == 0 ? 1 : -1, ui.mods().shift);
  }
  ImGui::PopID();
}

}  // namespace

void tempo_box(AppState& app, ToolbarUi& ui) {
  const TextMeasurer& m = ui.painter.measurer();
  // Fits the widest display, "999" and ".999" in their two sizes, plus 14 points of margin and the
  // 24 point step column; ceil rounds it up to a whole point.
  const float w = std::ceil(m.measure("999", 15.5f, FontFace::Inter).x + m.measure(".999", 11.5f, FontFace::Inter).x +
                            14.0f + 24.0f);
  const UiRect box = ui.row.place(w, 32.0f);
  // One of the two views draws the left part; the step buttons are drawn in either mode.
  if (app.tempo_edit)
    type_tempo(app, ui, box);
  else
    show_tempo(app, ui, box);
  step_buttons(app, ui, box);
}

// Shows the beats per bar at the play position as n/4 and opens a popup list of kTimeSignatures to
// choose from.
void time_signature_box(AppState& app, ToolbarUi& ui) {
  Painter& p = ui.painter;
  const uint32_t n = time_signature_at_play(app);
  const float w = std::ceil(p.measurer().measure("10/4", 15.0f, FontFace::Inter).x + 22.0f);
  const UiRect box = ui.row.place(w, 32.0f);
  const ItemResponse res = interact(ui, "time_signature", box);
  constexpr const char* kList = "time_signature_list";
  const bool open = ImGui::IsPopupOpen(kList);
  // A press on the box while the list is open closes it (a press outside
  // the list); the click that follows must not open it again.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  // The storage key under which the press records whether the list was open.
  const ImGuiID was_open = ImGui::GetID("list open at press");
  if (res.pressed) storage->SetBool(was_open, open);
  // Only a click whose press began with the list closed opens it.
  if (res.clicked && !storage->GetBool(was_open, false)) ImGui::OpenPopup(kList);
  panel_frame(p, ui.pal, box, res.hovered || open);
  text_centred(p, {(box.left + box.right) * 0.5f, (box.top + box.bottom) * 0.5f}, fmt::format("{}/4", n), 15.0f,
               FontFace::Inter, ui.pal.text);
  item_tooltip(res, "Time signature");
  // Puts the popup's top-left at the box's bottom-left, in desktop points, for when the popup
  // begins.
  ImGui::SetNextWindowPos(ImVec2(box.left * ui.zoom, box.bottom * ui.zoom));
  if (ImGui::BeginPopup(kList)) {
    for (uint32_t c : kTimeSignatures) {
      // The current value is shown selected; choosing any entry, the current one included, calls
      // choose_time_signature.
      if (ImGui::Selectable(fmt::format("{}/4", c).c_str(), c == n)) choose_time_signature(app, c);
    }
    ImGui::EndPopup();
  }
}

}  // namespace korvane
