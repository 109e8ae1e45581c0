/*
 * Wraps each marker, region, slicing and analysis edit of the document as one undoable step: every
 * command hands run_marks_edit a fixed undo label and a body that calls the matching apply_
 * function on the SampleDoc it is given. Arguments reach each body through reference captures, so
 * run_marks_edit has to call the body before the command returns. The commands differ only in
 * label and arguments. The exceptions are edit_delete_marker, which reads the document to pick its
 * label, and edit_add_loop, which passes a value back out of its body.
 */
#include "app/commands/marker_edits.h"

#include <utility>

#include "app/commands/edit_frame.h"
#include "bpm/edits_grid.h"
#include "bpm/edits_slice.h"

namespace korvane {

void edit_zero_cross_check(AppState& app) { run_marks_edit(app, "Zero-cross check", apply_zero_cross_check); }

void edit_set_frozen(AppState& app, bool frozen) {
  run_marks_edit(app, frozen ? "Freeze regions" : "Unfreeze regions", [&](SampleDoc& d) { apply_set_frozen(d, frozen); });
}

void edit_split_region(AppState& app, uint64_t index, std::optional<uint64_t> at) {
  run_marks_edit(app, "Split region", [&](SampleDoc& d) { apply_split_region(d, index, at); });
}

void edit_snap_to_grid(AppState& app, std::optional<uint64_t> selected, const TempoMap& map, double step,
                       uint64_t length) {
  run_marks_edit(app, "Snap to grid", [&](SampleDoc& d) { apply_snap_to_grid(d, selected, map, step, length); });
}

void edit_add_marker(AppState& app, uint64_t pos) {
  run_marks_edit(app, "Add marker", [&](SampleDoc& d) { apply_add_marker(d, pos); });
}

void edit_convert_markers_to_regions(AppState& app) {
  run_marks_edit(app, "Convert markers to regions", apply_convert_markers_to_regions);
}

std::optional<uint64_t> edit_add_loop(AppState& app, uint64_t a, uint64_t b) {
  // Starts empty and is set only from inside the body, so the caller gets none both when
  // apply_add_loop gives none and when the body does not run.
  std::optional<uint64_t> index;
  run_marks_edit(app, "Add loop", [&](SampleDoc& d) { index = apply_add_loop(d, a, b); });
  return index;
}

void edit_set_first_downbeat(AppState& app, uint64_t pos) {
  run_marks_edit(app, "Set first downbeat", [&](SampleDoc& d) { apply_set_first_downbeat(d, pos); });
}

void edit_rename_marker(AppState& app, uint64_t index, const std::string& name) {
  run_marks_edit(app, "Rename", [&](SampleDoc& d) { apply_rename_marker(d, index, name); });
}

void edit_set_purpose(AppState& app, uint64_t index, MarkerPurpose purpose) {
  run_marks_edit(app, "Set purpose", [&](SampleDoc& d) { apply_set_purpose(d, index, purpose); });
}

void edit_delete_marker(AppState& app, uint64_t index) {
  // Read before the edit, because the entry is gone once apply_delete_marker has run; `index` must
  // already be in range, as the list is indexed here without a check.
  const bool has_end = app.doc->markers[index].end.has_value();
  run_marks_edit(app, has_end ? "Delete region" : "Delete marker", [&](SampleDoc& d) { apply_delete_marker(d, index); });
}

void edit_turn_into_marker(AppState& app, uint64_t index) {
  run_marks_edit(app, "Turn into marker", [&](SampleDoc& d) { apply_turn_into_marker(d, index); });
}

void edit_clone_as_region(AppState& app, uint64_t index, uint64_t end) {
  run_marks_edit(app, "Clone as region", [&](SampleDoc& d) { apply_clone_as_region(d, index, end); });
}

void edit_auto_rename_all(AppState& app) { run_marks_edit(app, "Auto rename all", apply_auto_rename_all); }

void edit_assign_trigger_notes(AppState& app, TriggerNoteMode mode) {
  run_marks_edit(app, "Assign trigger notes", [&](SampleDoc& d) { apply_assign_trigger_notes(d, mode); });
}

void edit_add_region(AppState& app, uint64_t start, uint64_t end) {
  run_marks_edit(app, "Add region", [&](SampleDoc& d) { apply_add_region(d, start, end); });
}

void edit_rename_marker_from_dialog(AppState& app, uint64_t index, std::string name) {
  // `name` is taken by value and moved into the body's call; this rename gets the same "Rename"
  // undo label as edit_rename_marker.
  run_marks_edit(app, "Rename", [&](SampleDoc& d) { apply_rename_marker(d, index, std::move(name)); });
}

void edit_rename_in_rename_all(AppState& app, uint64_t index, std::string name) {
  // A second entry point with the same body and label as the dialog rename, so both kinds of
  // rename read alike in the undo list.
  run_marks_edit(app, "Rename", [&](SampleDoc& d) { apply_rename_marker(d, index, std::move(name)); });
}

void edit_detect_beats(AppState& app) { run_marks_edit(app, "Detect beats", apply_detect_beats); }

void edit_detect_pitch_regions(AppState& app) { run_marks_edit(app, "Detect pitch regions", apply_detect_pitch_regions); }

void edit_auto_slice(AppState& app, uint8_t sensitivity) {
  run_marks_edit(app, "Auto slice", [&](SampleDoc& d) { apply_auto_slice(d, sensitivity); });
}

void edit_grid_slice(AppState& app, const TempoMap& map, double step) {
  run_marks_edit(app, "Grid slice", [&](SampleDoc& d) { apply_grid_slice(d, map, step); });
}

// The tempo itself is chosen by the caller; the body only applies the value it is given.
void edit_apply_detected_bpm(AppState& app, float bpm) {
  run_marks_edit(app, "Detect BPM", [&](SampleDoc& d) { apply_detected_bpm(d, bpm); });
}

}  // namespace korvane
