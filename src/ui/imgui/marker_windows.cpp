/*
 * ImGui windows for the marker dialogs: editing one marker or region, renaming a set of slices one
 * at a time or all at once, and choosing trigger notes slice by slice. Each function runs once per
 * frame with its dialog's record. It draws the window, gathers input into locals or the record,
 * and only after end_dialog_window passes the result to app functions inside run_guarded. It
 * closes the dialog by clearing frame.keep_open. A dialog whose index or indices no longer name
 * valid entries closes before drawing anything.
 */
#include "ui/imgui/marker_windows.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <array>
#include <cmath>

#include <fmt/format.h>

#include "app/commands/failure_boundary.h"
#include "app/dialogs/marker_dialogs.h"
#include "platform/toolkit_text.h"
#include "ui/imgui/dialog_widgets.h"
#include "ui/imgui/toolkit_chrome.h"

namespace korvane {

namespace {

// Names the ramp's direction from the next tempo. With v = 120, a next tempo of 140 gives "accel",
// 100 gives "rit", and an equal or missing next tempo gives the plain label.
const char* ramp_text(const MarkerInherited& inh, float v) {
  if (inh.next_tempo && *inh.next_tempo > v) return "Ramp tempo (accel)";
  if (inh.next_tempo && *inh.next_tempo < v) return "Ramp tempo (rit)";
  return "Ramp tempo";
}

// The tempo rows of a plain entry: BPM with Clear, the ramp, the time
// signature with Clear. The entry's tempo fields are settled only once the
// user touches one of them: an opening that changes nothing writes nothing.
void tempo_rows(Marker& w, const MarkerInherited& inh, DialogFrame& frame, float zoom) {
  // Shows the tempo in effect here: the marker's own, or else the one it inherits.
  float v = w.bpm.value_or(inh.tempo);
  grid_label("BPM");
  ImGui::SetNextItemWidth(pts(110, zoom));
  // AlwaysClamp keeps typed values within 20 to 999.999 as well as dragged ones.
  bool touched = with_chrome(ImGui::DragFloat("##bpm", &v, 0.05f, 20.0f, 999.999f, "%.3f", ImGuiSliderFlags_AlwaysClamp));
  hover_text("The tempo from this marker on. The waveform before it keeps the tempo it had.");
  if (w.bpm) {
    ImGui::SameLine();
    if (with_chrome(ImGui::Button("Clear##bpm"))) {
      // Clearing hands the inherited tempo to settle_marker_tempo rather than resetting `w.bpm`
      // directly.
      v = inh.tempo;
      touched = true;
    }
    hover_text("Remove the tempo change: the tempo carries on from before this marker.");
  }

  grid_label("");
  const bool possible = ramp_possible(inh, v);
  // A ramp that is not possible shows unticked, but `w.ramp` is left as stored unless the box is
  // clicked.
  bool ramp = possible && w.ramp;
  begin_non_interactive(!possible);
  if (with_chrome(ImGui::Checkbox(ramp_text(inh, v), &ramp), ItemFrame::CheckBox)) {
    w.ramp = ramp;
    touched = true;
  }
  note_dialog_item("Ramp");
  end_non_interactive();
  hover_text(
      "The tempo speeds up or slows down in a straight line from this marker's tempo to the tempo of the next "
      "marker that sets one. Needs a different tempo on a later marker.");

  // The time signature falls back to the inherited one in the same way as the tempo.
  uint32_t t = w.beats_per_bar.value_or(inh.beats_per_bar);
  grid_label("Time signature");
  const std::string shown = fmt::format("{}/4", t);
  if (begin_dialog_combo("##metre", shown.c_str(), pts(80, zoom), frame)) {
    for (uint32_t choice : kTimeSignatures)
      if (ImGui::Selectable(fmt::format("{}/4", choice).c_str(), choice == t)) {
        t = choice;
        touched = true;
      }
    ImGui::EndCombo();
  }
  if (w.beats_per_bar) {
    ImGui::SameLine();
    if (with_chrome(ImGui::Button("Clear##metre"))) {
      t = inh.beats_per_bar;
      touched = true;
    }
    hover_text("Remove the time signature change: bars carry on as before this marker.");
  }
  // Tempo, ramp and time signature are settled together from the shown values, even when only one
  // of them was touched.
  if (touched) settle_marker_tempo(w, v, t, inh);
}

}  // namespace

void edit_marker_window(AppState& app, Dialog::EditMarker& d, DialogFrame& frame, float zoom) {
  static constexpr std::array<const char*, 6> kPurposes = {"Basic",    "Beat",     "Downbeat",
                                                           "CD track", "CD index", "Single cycle"};
  // The marker may have been removed while the dialog was open; the window then closes.
  if (d.index >= app.doc->markers.size()) {
    frame.keep_open = false;
    return;
  }
  // `r` is the marker as stored this frame and `w` is the copy the widgets edit; both are rebuilt
  // every frame and go to write_marker_dialog_edit at the end.
  const Marker r = app.doc->markers[d.index];
  Marker w = r;
  const bool plain = !r.is_region();
  // Regions get no tempo rows, so they need no inherited values.
  const MarkerInherited inh = plain ? marker_inherited(app, d.index) : MarkerInherited{};

  begin_dialog_window("edit_marker", plain ? "Edit marker" : "Edit region", zoom);
  // What this opening found, kept while the window stays open (there is one
  // dialog at a time).
  static MarkerOpening opening;
  // The opening keeps the marker and the document's modified flag as they were when the window
  // appeared. It is reset when the window reappears or points at another marker.
  if (ImGui::IsWindowAppearing() || opening.index != d.index) opening = MarkerOpening{d.index, r, app.modified};
  bool info_focused = false, done = false;
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(pts(6, zoom), pts(4, zoom)));
  if (ImGui::BeginTable("marker", 2, ImGuiTableFlags_SizingFixedFit)) {
    grid_label("Name");
    ImGui::SetNextItemWidth(pts(260, zoom));
    text_field("##name", &w.name);
    note_dialog_item("Name");
    if (plain) tempo_rows(w, inh, frame, zoom);

    grid_label("Info");
    text_box("##info", &w.info,
             ImVec2(pts(260, zoom), ImGui::GetTextLineHeight() * 4 + ImGui::GetStyle().FramePadding.y * 2));
    // Remembered so that Enter inside the multi-line Info box does not close the dialog.
    info_focused = ImGui::IsItemActive();

    grid_label("Purpose");
    // An out-of-range purpose shows as the last entry instead of reading past the array.
    const size_t purpose = std::min<size_t>(static_cast<size_t>(w.purpose), kPurposes.size() - 1);
    if (begin_dialog_combo("##purpose", kPurposes[purpose], pts(140, zoom), frame)) {
      for (size_t i = 0; i < kPurposes.size(); ++i)
        if (ImGui::Selectable(kPurposes[i], i == purpose)) w.purpose = static_cast<MarkerPurpose>(i);
      ImGui::EndCombo();
    }

    grid_label("Trigger note");
    bool has_note = w.trigger_note.has_value();
    bool note_touched = with_chrome(ImGui::Checkbox("##has_note", &has_note), ItemFrame::CheckBox);
    ImGui::SameLine();
    // With no stored note, the disabled drag shows 60.
    int note = w.trigger_note.value_or(60);
    begin_non_interactive(!has_note);
    ImGui::SetNextItemWidth(pts(110, zoom));
    // Either the checkbox or the drag counts as a change. With the box on, the clamped note is
    // stored; with it off, the note is removed.
    note_touched |=
        with_chrome(ImGui::DragInt("##note", &note, 0.1f, 0, 127, note_name_text(note).c_str(), ImGuiSliderFlags_AlwaysClamp));
    end_non_interactive();
    // A stored note is kept as it is until the user changes it.
    if (note_touched && has_note)
      w.trigger_note = static_cast<uint8_t>(std::clamp(note, 0, 127));
    else if (note_touched)
      w.trigger_note.reset();
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
  done = with_chrome(ImGui::Button("Done"));
  note_dialog_item("Done");
  end_dialog_window();

  // Runs every frame, not only when a field changed.
  run_guarded(app, plain ? "change the marker" : "change the region",
              [&] { write_marker_dialog_edit(app, d.index, opening, w, r); });
  // Done closes the window; so does Enter, unless the Info box is being edited.
  if (done || (frame.enter && !info_focused)) frame.keep_open = false;
}

void rename_all_window(AppState& app, Dialog::RenameAll& d, DialogFrame& frame, float zoom) {
  static constexpr std::array<const char*, 12> kQuick = {"Kick", "Snare", "Hat",   "Clap",  "Tom",    "Bass",
                                                         "Vocal", "Loop", "Intro", "Verse", "Chorus", "Outro"};
  static constexpr std::array<const char*, 3> kModes = {"Rename", "Replace Text", "Add text"};
  // Closes when the slice indices have gone stale or every entry has been visited.
  if (!slice_indices_valid(app, d.indices) || d.position >= d.indices.size()) {
    frame.keep_open = false;
    return;
  }
  show_current_slice(app, d.indices[d.position], true);
  // The first entry's name is the sample for the preview shown in the batch modes.
  const std::string example = app.doc->markers[d.indices[0]].name;
  // Mode 0 renames one entry at a time, so its title counts them, e.g. "Rename 2 of 5".
  const std::string title = d.mode == 0 ? fmt::format("Rename {} of {}", d.position + 1, d.indices.size())
                                        : fmt::format("Rename {} regions", d.indices.size());
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  begin_dialog_window("rename_all", title, zoom, 420);
  auto mode_combo = [&] {
    // An unknown mode shows as the first one.
    if (begin_dialog_combo("##mode", kModes[d.mode < kModes.size() ? d.mode : 0], pts(110, zoom), frame)) {
      for (size_t i = 0; i < kModes.size(); ++i)
        if (ImGui::Selectable(kModes[i], d.mode == i)) d.mode = static_cast<uint8_t>(i);
      ImGui::EndCombo();
    }
  };
  std::optional<std::string> chosen;
  bool end = false, confirm = false;
  if (d.mode == 0) {
    if (d.quick) {
      for (size_t i = 0; i < kQuick.size(); ++i) {
        if (i > 0) ImGui::SameLine();
        if (with_chrome(ImGui::Button(kQuick[i]))) chosen = kQuick[i];
        note_dialog_item(kQuick[i]);
      }
      ImGui::TextUnformatted("or type a name:");
    } else {
      mode_combo();
      ImGui::SameLine();
    }
    // With the mode combo on the same row, the field gives up the combo's 110 points plus one
    // spacing, so the row stays 420 points wide.
    ImGui::SetNextItemWidth(d.quick ? pts(420, zoom) : pts(420, zoom) - (spacing + pts(110, zoom)));
    text_field("##name", &app.edit_text);
    note_dialog_item("Name");
    // Enter pressed while the name field was active takes its text as the name.
    if (ImGui::IsItemDeactivated() && frame.enter) chosen = app.edit_text;
    if (with_chrome(ImGui::Button("Next"))) chosen = app.edit_text;
    note_dialog_item("Next");
    ImGui::SameLine();
    if (with_chrome(ImGui::Button("Skip"))) {
      // Skipping passes an empty name and clears the field for the next entry.
      chosen = std::string();
      app.edit_text.clear();
    }
    note_dialog_item("Skip");
    ImGui::SameLine();
    end = with_chrome(ImGui::Button("Done"));
    note_dialog_item("Done");
    // Done finishes at once inside the window, after any name chosen this frame has been set aside
    // for below.
    if (end) run_guarded(app, "rename the region", [&] { rename_all_done(app, d); });
  } else {
    mode_combo();
    if (d.mode == 1) {
      // Each field gets half of what is left after the two labels and three spacings, at least 40
      // points. At zoom 1, with labels of 30 and 85 and a spacing of 8, that is (420 − 30 − 85 −
      // 24) / 2 = 140.5.
      const float field = std::max((pts(420, zoom) - ImGui::CalcTextSize("Find:").x -
                                    ImGui::CalcTextSize("Replace with:").x - 3 * spacing) / 2,
                                   pts(40, zoom));
      ImGui::AlignTextToFramePadding();
      ImGui::TextUnformatted("Find:");
      ImGui::SameLine();
      ImGui::SetNextItemWidth(field);
      text_field("##find", &d.find);
      ImGui::SameLine();
      ImGui::TextUnformatted("Replace with:");
      ImGui::SameLine();
      ImGui::SetNextItemWidth(field);
      text_field("##replacement", &d.replacement);
    } else {
      ImGui::SameLine();
      ImGui::SetNextItemWidth(pts(200, zoom) - 2 * spacing);
      text_field("##added", &d.added_text);
      ImGui::SameLine();
      if (begin_dialog_combo("##where", d.before_name ? "before name" : "after name", pts(110, zoom), frame)) {
        if (ImGui::Selectable("before name", d.before_name)) d.before_name = true;
        if (ImGui::Selectable("after name", !d.before_name)) d.before_name = false;
        ImGui::EndCombo();
      }
    }
    ImGui::Separator();
    // The preview applies the current settings to the sample name.
    const std::string line =
        "Example: " + batch_rename_name(d.mode, d.find, d.replacement, d.added_text, d.before_name, example);
    ImGui::TextUnformatted(ToolkitLabel(line).c_str());
    confirm = with_chrome(ImGui::Button("Rename"));
    note_dialog_item("Rename");
    ImGui::SameLine();
    end = with_chrome(ImGui::Button("Cancel"));
  }
  end_dialog_window();

  if (d.mode != 0) {
    // Enter confirms only when no toolkit popup is open, since Enter there picks an item.
    if (confirm || (frame.enter && !frame.toolkit_popup_open)) {
      run_guarded(app, "rename the regions", [&] { rename_all_at_once(app, d); });
      end = true;
    }
  } else {
    // Enter with nothing chosen takes the typed text, under the same popup rule.
    if (!chosen && frame.enter && !frame.toolkit_popup_open) chosen = app.edit_text;
    bool more = true;
    // A false result from rename_and_advance ends the dialog.
    if (chosen) run_guarded(app, "rename the region", [&] { more = rename_and_advance(app, d, *chosen); });
    if (!more) end = true;
  }
  if (end) frame.keep_open = false;
}

void trigger_notes_window(AppState& app, Dialog::TriggerNotes& d, DialogFrame& frame, float zoom) {
  if (!slice_indices_valid(app, d.indices) || d.position >= d.indices.size()) {
    frame.keep_open = false;
    return;
  }
  show_current_slice(app, d.indices[d.position], false);
  const std::string title = fmt::format("Trigger note {} of {}", d.position + 1, d.indices.size());
  begin_dialog_window("trigger_notes", title, zoom, 0, 0, DialogPlace::BottomCentre);
  // The user's pick for the current entry stays until Next; the window
  // keeps it, and forgets it when it opens anew.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  // The pick is kept in the window's ImGui state storage, with −1 meaning no pick yet.
  const ImGuiID pick_key = ImGui::GetID("pick");
  if (ImGui::IsWindowAppearing()) storage->SetInt(pick_key, -1);
  const int picked = storage->GetInt(pick_key, -1);
  // The shown note comes from offered_trigger_note, given the user's pick if there is one.
  int note = offered_trigger_note(app, d, picked < 0 ? std::nullopt : std::optional<uint8_t>(picked));
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Note");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(pts(110, zoom));
  // Only a changed drag records a pick, clamped to the MIDI range 0 to 127.
  if (with_chrome(ImGui::DragInt("##note", &note, 0.1f, 0, 127, note_name_text(note).c_str(), ImGuiSliderFlags_AlwaysClamp)))
    storage->SetInt(pick_key, std::clamp(note, 0, 127));
  ImGui::SameLine();
  const bool next = with_chrome(ImGui::Button("Next"));
  note_dialog_item("Next");
  ImGui::SameLine();
  const bool done = with_chrome(ImGui::Button("Done"));
  // The pick is forgotten on Next or Enter, so the following entry starts from the offered note.
  if (next || frame.enter) storage->SetInt(pick_key, -1);
  end_dialog_window();
  bool more = true;
  // The note shown this frame is handed on for the current entry. A false result closes the
  // window.
  if (next || frame.enter)
    run_guarded(app, "set the trigger note",
                [&] { more = trigger_note_next(app, d, static_cast<uint8_t>(std::clamp(note, 0, 127))); });
  if (!more) frame.keep_open = false;
  if (done) frame.keep_open = false;
}

}  // namespace korvane
