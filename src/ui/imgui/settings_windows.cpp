/*
 * Draws the About and Preferences dialogs with Dear ImGui widgets wrapped in the theme's chrome.
 * preferences_window pushes the dialog's fill colours and sizes a scrolling child from the body
 * height remembered from the previous frame. It then runs preferences_body, whose rows write the
 * user's choices straight into AppState fields. Measurements that a row needs from the previous
 * frame are kept in ImGui's state storage, under IDs made unique by the surrounding PushID or
 * window. A click on "Check for updates now" is only recorded while drawing, and is acted on after
 * the window has ended.
 */
#include "ui/imgui/settings_windows.h"
#include "platform/gui_tooltip.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <string>

#include "app/command_gui.h"
#include "app/dialogs/settings_windows.h"
#include "platform/fonts.h"
#include "ui/imgui/dialog_widgets.h"
#include "ui/imgui/imgui_painter.h"
#include "ui/imgui/imgui_widgets.h"
#include "ui/settings_look.h"
#include "ui/imgui/toolkit_chrome.h"

namespace korvane {

namespace {

void section_heading(const char* title, float zoom) {
  // The gap and the heading font scale with the zoom through pts and the font size.
  ImGui::Dummy(ImVec2(0, pts(6, zoom)));
  // font_at may give no font; the push and pop happen only together, so the font stack stays
  // balanced and the heading falls back to the current font.
  ImFont* font = font_at(FontFace::InterSemibold, 15.0f);
  if (font) ImGui::PushFont(font);
  ImGui::TextUnformatted(title);
  if (font) ImGui::PopFont();
  ImGui::Separator();
}

// A switch row with its hover text.
void switch_row(SettingsUi& ui, bool& value, const char* label, const char* hover) {
  if (toggle_switch_row(ui.painter, ui.zoom, value, label, ui.pal).hovered) wrapped_tooltip(hover);
}

// Title, amount and unit on one row; the editor sits at the right, placed by
// the width it took in the previous frame.
void roll_length_row(SettingsUi& ui, const char* id, const char* title, const char* description, double& amount,
                     RollUnit& unit) {
  ImGui::PushID(id);
  // The width that the amount and unit editors took in the previous frame, kept per row because of
  // the PushID above. It is zero on the first frame, and then the editor follows the title
  // directly.
  float& editor_width = *ImGui::GetStateStorage()->GetFloatRef(ImGui::GetID("editor_width"), 0.0f);
  const float row_left = ImGui::GetCursorPosX();
  const float avail = ImGui::GetContentRegionAvail().x;
  ImGui::BeginGroup();
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(title);
  ImGui::SameLine();
  // The editor is right-aligned only when its width is known and the aligned spot lies right of
  // the title. For example, with row_left 0, avail 300 and width 170, it starts at 130 unless the
  // title already ends past 130.
  if (editor_width > 0 && row_left + avail - editor_width > ImGui::GetCursorPosX())
    ImGui::SetCursorPosX(row_left + avail - editor_width);
  const float editor_left = ImGui::GetCursorPosX();
  const RollDrag drag = roll_drag(unit);
  const double lo = 0.0, hi = drag.max;
  // The drag speed is divided by zoom, so the same drag in GUI points changes the amount by the
  // same step at any zoom. AlwaysClamp keeps typed values between 0 and the unit's maximum.
  ImGui::SetNextItemWidth(pts(90, ui.zoom));
  // Only an amount the user dragged, typed or put in another unit is
  // rounded: a stored 1.5 bars stays 1.5 while the field shows "2".
  if (with_chrome(ImGui::DragScalar("##amount", ImGuiDataType_Double, &amount, static_cast<float>(drag.speed / ui.zoom),
                                    &lo, &hi, drag.decimals ? "%.2f" : "%.0f", ImGuiSliderFlags_AlwaysClamp)))
    amount = roll_amount(amount, unit);
  ImGui::SameLine();
  if (begin_dialog_combo("##unit", roll_unit_label(unit).data(), pts(80, ui.zoom), ui.frame)) {
    for (RollUnit u : {RollUnit::Bars, RollUnit::Beats, RollUnit::Seconds, RollUnit::Samples}) {
      // A newly chosen unit passes the amount through roll_amount for that unit, the same as an
      // edited amount.
      if (ImGui::Selectable(roll_unit_label(u).data(), u == unit)) {
        unit = u;
        amount = roll_amount(amount, unit);
      }
    }
    ImGui::EndCombo();
  }
  // Measured from the editor's left to the combo's right edge in content coordinates (screen minus
  // window position plus scroll), the same space as GetCursorPosX, so that next frame's
  // subtraction lines up.
  editor_width = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x + ImGui::GetScrollX() - editor_left;
  ImGui::EndGroup();
  // Called after EndGroup, so the description shows over the whole row, title included.
  hover_text(description);
  ImGui::PopID();
}

void beats_per_bar_row(AppState& app, SettingsUi& ui) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Beats per bar");
  ImGui::SameLine();
  if (begin_dialog_combo("##beats_per_bar", beats_per_bar_label(app.beats_per_bar).c_str(), pts(80, ui.zoom),
                         ui.frame)) {
    for (uint32_t b : kBeatsPerBarChoices)
      if (ImGui::Selectable(beats_per_bar_label(b).c_str(), b == app.beats_per_bar)) choose_beats_per_bar(app, b);
    ImGui::EndCombo();
  }
}

}  // namespace

void preferences_body(AppState& app, SettingsUi& ui, bool& check_now) {
  section_heading("Audio", ui.zoom);
  record_options_panel(app, ui, false);
  ImGui::Dummy(ImVec2(0, pts(8, ui.zoom)));
  // A caption as the input's is, not a label of the body's larger size.
  small_caption(ui.painter, ui.zoom, ui.pal.text, "Output");
  audio_output_settings(app, ui, "pref_output", 260.0f);

  section_heading("Playback", ui.zoom);
  switch_row(ui, app.tape_effect, "Tape start and stop",
             "The reel speeds up when you press play and slows down when you stop, like a tape machine.");
  ImGui::Dummy(ImVec2(0, pts(8, ui.zoom)));
  roll_length_row(ui, "preroll", "Punch in pre-roll",
                  "How far before the selection playback starts when you punch in (Ctrl+Shift+Space). Bars and beats "
                  "start on a beat line; seconds and samples start exactly that far ahead. Set it to 0 for none. "
                  "Only punch in uses it.",
                  app.preroll_value, app.preroll_unit);
  ImGui::Dummy(ImVec2(0, pts(4, ui.zoom)));
  switch_row(ui, app.postroll_same, "Post-roll is the same as the pre-roll",
             "After the selection ends, punch in keeps playing for this long so you hear the take lead back into the "
             "rest. Turn this off to set a different post-roll.");
  // Hidden while the post-roll follows the pre-roll; its own amount and unit stay in AppState
  // untouched meanwhile.
  if (!app.postroll_same)
    roll_length_row(ui, "postroll", "Punch in post-roll",
                    "How far past the end of the selection playback carries on when you punch in. Bars and beats "
                    "stop on a beat line; seconds and samples stop exactly that far after. Set it to 0 for none.",
                    app.postroll_value, app.postroll_unit);

  section_heading("Time signature", ui.zoom);
  beats_per_bar_row(app, ui);

  section_heading("Appearance", ui.zoom);
  // ItemFrame::Radio makes the chrome draw its outline on the circle at the item's left, not
  // around the whole label.
  if (with_chrome(ImGui::RadioButton("Light", !app.dark), ItemFrame::Radio)) app.dark = false;
  ImGui::SameLine();
  if (with_chrome(ImGui::RadioButton("Dark", app.dark), ItemFrame::Radio)) app.dark = true;

  section_heading("Updates", ui.zoom);
  toggle_switch_row(ui.painter, ui.zoom, app.check_updates, "Check for updates when Korvane starts", ui.pal);
  if (with_chrome(ImGui::Button("Check for updates now"))) check_now = true;
  note_dialog_item("Check for updates now");
}

void about_window(AppState& app, DialogFrame& frame, float zoom) {
  begin_dialog_window("about", "About Korvane", zoom);
  ImGui::TextUnformatted(kAboutLine.data(), kAboutLine.data() + kAboutLine.size());
  ImGui::TextUnformatted(about_version_line().c_str());
  ImGui::TextUnformatted(about_output_line(app.engine).c_str());
  note_dialog_item("about_output");
  const bool close = with_chrome(ImGui::Button("Close"));
  note_dialog_item("Close");
  end_dialog_window();
  // Enter closes the window as the button does; keep_open is the only way the window reports
  // closing.
  if (close || frame.enter) frame.keep_open = false;
}

void preferences_window(AppState& app, Shell& shell, DialogFrame& frame, const DialogPainter& painter_for) {
  // A shell zoom of zero or less falls back to 1, so that pts and the divisions by zoom below stay
  // finite.
  const float zoom = shell.zoom() > 0.0f ? shell.zoom() : 1.0f;
  const ThemePalette pal = theme_palette(app.dark);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // The work area's bounds are given in GUI points; the height that comes back is multiplied by
  // zoom wherever it is used.
  const float max_height = preferences_scroll_height(vp->WorkPos.y / zoom, (vp->WorkPos.y + vp->WorkSize.y) / zoom);

  const ImU32 fill = to_imgui_colour(preferences_widget_fill(app.dark));
  const ImU32 selection = to_imgui_colour(preferences_selection_fill(pal));
  begin_dialog_window("preferences", "Preferences", zoom, 380.0f);
  // The six frame and button colours take the widget fill, and the seven header, selection, slider
  // and check colours take the selection fill.
  for (ImGuiCol c : {ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive, ImGuiCol_Button,
                     ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive})
    ImGui::PushStyleColor(c, fill);
  for (ImGuiCol c : {ImGuiCol_Header, ImGuiCol_HeaderHovered, ImGuiCol_HeaderActive, ImGuiCol_TextSelectedBg,
                     ImGuiCol_SliderGrab, ImGuiCol_SliderGrabActive, ImGuiCol_CheckMark})
    ImGui::PushStyleColor(c, selection);
  // The 6 + 7 pushes above, popped together once the child has ended; it must change whenever
  // either list does.
  constexpr int kPushedColours = 13;

  // The scroll area is as tall as the body was in the previous frame, at
  // most the screen allows.
  float& body_height = *ImGui::GetStateStorage()->GetFloatRef(ImGui::GetID("body_height"), max_height * zoom);
  bool check_now = false;
  // On the first frame, with nothing stored, the child opens at the cap; each later frame follows
  // what the body measured.
  ImGui::BeginChild("##preferences_body", ImVec2(pts(380, zoom), std::min(body_height, max_height * zoom)));
  // A fresh frame that carries only escape, so the body's combos see Escape but cannot touch the
  // outer frame's enter or keep_open.
  DialogFrame body_frame;
  body_frame.escape = frame.escape;
  SettingsUi ui{painter_for(ImGui::GetWindowDrawList()), pal, zoom, body_frame};
  preferences_body(app, ui, check_now);
  // The cursor's Y after the last row, plus the bottom padding, is the height the child needs next
  // frame.
  body_height = ImGui::GetCursorPosY() + ImGui::GetStyle().WindowPadding.y;
  ImGui::EndChild();
  ImGui::PopStyleColor(kPushedColours);
  ImGui::Dummy(ImVec2(0, pts(8, zoom)));
  static constexpr std::array<const char*, 1> kDone{"Done"};
  const bool done = centered_button_row(kDone, zoom).has_value();
  end_dialog_window();

  // The update check runs only after the window has ended, and it closes the window; otherwise
  // Enter, Escape or Done close it.
  if (check_now) {
    ShellCommandGui gui(shell, *app.file_dialogs);
    check_for_updates_now(app, gui);
    frame.keep_open = false;
  } else if (frame.enter || frame.escape || done) {
    // Escape closes the window even while one of its lists is open.
    frame.keep_open = false;
  }
}

}  // namespace korvane
