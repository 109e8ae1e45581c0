#pragma once
// What the marker and region dialog, Rename all and Trigger notes do: the
// values a marker inherits, the live write of the edited entry (one "Edit
// marker" undo step per opening), the whole-bar move of the next tempo
// marker when a ramp turns on, and the walk through the slices.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/app_state.h"

namespace korvane {

// "60 (C4)": the number clamped to 0..255 and truncated, its note name and
// octave.
std::string note_name_text(double n);

// The new name of one entry in the all-at-once modes (1 replace text, 2 add
// text); mode 0 keeps the name.
std::string batch_rename_name(uint8_t mode, const std::string& find, const std::string& replacement,
                              const std::string& added_text, bool before_name, const std::string& name);

// The tempo and metre an entry inherits from everything but itself, and the
// tempo of the next plain entry that sets one.
struct MarkerInherited {
  float tempo = 120.0f;
  uint32_t beats_per_bar = 4;
  std::optional<float> next_tempo;
};
MarkerInherited marker_inherited(const AppState& app, uint64_t index);

// The time signatures the dialog offers (8/4 is not among them).
inline constexpr uint32_t kTimeSignatures[] = {2, 3, 4, 5, 6, 7, 9, 10, 11};

// Whether the ramp can be on: a next tempo that differs from `v`.
bool ramp_possible(const MarkerInherited& inherited, float v);
// Settles W's tempo fields from the shown values: the ramp off when it is
// not possible, a bpm only where it changes something (or ramps), a metre
// only where it differs from the inherited one.
void settle_marker_tempo(Marker& w, float v, uint32_t t, const MarkerInherited& inherited);

// The next tempo marker's new position when the edited entry's ramp turns
// on: the ramp then lasts whole bars. None when there is no next tempo
// marker or the position would not lie between the two neighbours.
struct MovedMarker {
  uint64_t index = 0;
  uint64_t pos = 0;
};
std::optional<MovedMarker> whole_bar_adjustment(const AppState& app, uint64_t index, const Marker& w);

// Writes the changes of W (against R, the entry at the frame's start) into
// the document, live: the undo snapshot once per opening, the next tempo
// marker moved for a ramp, the play position kept on its beat.
void write_marker_edit(AppState& app, uint64_t index, const Marker& w, const Marker& r);

// How one opening of the marker dialog found things: the entry, the
// window's modified flag, and the document before the opening's undo step
// (none until taken).
struct MarkerOpening {
  uint64_t index = 0;
  Marker entry;
  bool modified_before = false;
  std::weak_ptr<SampleDoc> before_edit{};
};

// The dialog's write of W against R: write_marker_edit, and while the entry
// is back to how the opening found it (a name typed and erased), the
// opening leaves no undo step and the document as it was, the modified flag
// included. While the input is captured a change is refused ("Stop
// recording first"), as are the Rename all and Trigger notes steps below,
// which then stay on their entry; the dialogs then leave the selection be.
void write_marker_dialog_edit(AppState& app, uint64_t index, MarkerOpening& opening, const Marker& w, const Marker& r);

// Rename all and Trigger notes: false when a held index no longer names an
// entry (deleted meanwhile); the dialog then closes.
bool slice_indices_valid(const AppState& app, const std::vector<uint64_t>& indices);
// Selects and shows the current entry's slice; `select_item` also makes it
// the selected item.
void show_current_slice(AppState& app, uint64_t index, bool select_item);
// The batch modes' Rename: every entry renamed in one "Rename all" step.
void rename_all_at_once(AppState& app, const Dialog::RenameAll& d);
// Mode Rename with a chosen name: renames the current entry when the name
// is not empty, then moves on; false at the end of the list.
bool rename_and_advance(AppState& app, Dialog::RenameAll& d, const std::string& name);
// Mode Rename's Done: the name typed for the current entry is kept, as Next
// keeps it (an empty or unchanged field renames nothing).
void rename_all_done(AppState& app, const Dialog::RenameAll& d);

// The note offered for the current entry: the user's pick (kept by the
// window until Next), else its own note, else 60 + position (at most 127).
uint8_t offered_trigger_note(const AppState& app, const Dialog::TriggerNotes& d,
                             std::optional<uint8_t> pick = std::nullopt);
// Next: the note into the current entry ("Trigger note"), then on; false at
// the end of the list.
bool trigger_note_next(AppState& app, Dialog::TriggerNotes& d, uint8_t note);

}  // namespace korvane
