// The marker, region, loop, slicing and detection commands.
#include <cmath>
#include <fmt/format.h>
#include <string>

#include "app/commands/audio_edits.h"
#include "app/dispatcher.h"
#include "app/commands/edit_frame.h"
#include "app/commands/failure_boundary.h"
#include "app/commands/marker_edits.h"
#include "app/positions.h"
#include "app/commands/undo_redo.h"
#include "app/window_tempo.h"
#include "bpm/tempo_detect.h"
#include "doc/marker_list.h"

namespace korvane {

namespace {

using K = CommandKind;

std::string two_decimals(double v) { return fmt::format("{:.2f}", v); }

// A linear search by marker index; nullptr when that marker begins no slice.
const Slice* slice_of_marker(const std::vector<Slice>& slices, uint64_t index) {
  for (const Slice& s : slices)
    if (s.index == index) return &s;
  return nullptr;
}

void split_region(AppState& app, const CommandFrame& f) {
  const auto slices = list_slices(*app.doc);
  // A selected region comes before the cursor; nullopt leaves the split point to the edit.
  if (app.selected_item && slice_of_marker(slices, *app.selected_item)) {
    const uint64_t t = *app.selected_item;
    if (can_split_region(*app.doc, t, std::nullopt))
      edit_split_region(app, t, std::nullopt);
    else
      set_status(app, "That region is too short to split");
    return;
  }
  // A slice holds p only strictly inside it: with start 100, end 200 and p 100, no slice matches
  // and the hint below is shown.
  const uint64_t p = f.has_range ? f.edit_start : play_position_index(app);
  for (const Slice& s : slices) {
    if (!(s.start < p && p < s.end)) continue;
    if (can_split_region(*app.doc, s.index, p))
      edit_split_region(app, s.index, p);
    else
      set_status(app, "That region is too short to split");
    return;
  }
  set_status(app, "Place the cursor inside a region, or select one, to split it");
}

void snap_regions_to_grid(AppState& app) {
  const TempoMap map = current_tempo_map(app);
  // b is the beat length at the middle of the view. u is samples per pixel, with the width floored
  // at 1 so that a zero canvas cannot divide by zero: 48000 samples over 800 pixels give 60.
  const double b = samples_per_beat_at(map, app.view_start + app.view_len / 2);
  const double u = app.view_len / std::max(static_cast<double>(app.canvas_width), 1.0);
  const double step = grid_step_beats(b, u);
  std::optional<uint64_t> scope;
  // The snap is limited to the selected marker only when the selection is a valid index; otherwise
  // every marker is in scope.
  if (app.selected_item && *app.selected_item < app.doc->markers.size()) scope = app.selected_item;
  const uint64_t length = app.doc->length();
  // Checked first, so nothing is edited when the markers already sit on the grid.
  if (any_marker_off_grid(app.doc->markers, scope, map, step, length))
    edit_snap_to_grid(app, scope, map, step, length);
  else
    set_status(app, "Already on the grid");
}

void add_marker(AppState& app, uint64_t position) {
  // During a recording that is not a punch-in, a marker lands at the write position, and nothing
  // happens before the recording has triggered.
  if (app.recording && !app.punch_in) {
    if (!app.triggered) return;
    // Straight into the recording document: no undo entry, so what redo
    // held no longer follows from it.
    SampleDoc& doc = make_doc_unique(app.doc);
    // This follows make_doc_unique, since the marks may be kept only once the document is the
    // window's own.
    keep_marks_until_done(app);
    // The write position is clamped to the document's length.
    add_marker_at(doc, std::min(doc.length(), app.record_write_pos));
    clear_undo_history(app, app.redo_stack);
    app.modified = true;
    set_status(app, "Marker added");
    return;
  }
  edit_add_marker(app, position);
  // The last entry of the list gets selected.
  if (!app.doc->markers.empty()) app.selected_item = app.doc->markers.size() - 1;
}

void delete_at_cursor(AppState& app) {
  const SampleDoc& doc = *app.doc;
  // A selected marker comes before the selection span.
  if (app.selected_item && *app.selected_item < doc.markers.size()) {
    edit_delete_marker(app, *app.selected_item);
    app.selected_item.reset();
    return;
  }
  if (!app.selection) {
    set_status(app, "Select a marker or region to delete");
    return;
  }
  const auto [start, end] = *app.selection;
  // Only a loop whose ends both equal the selection's is deleted.
  for (size_t i = 0; i < doc.loops.size(); ++i) {
    if (doc.loops[i].start != start || doc.loops[i].end != end) continue;
    run_marks_edit(app, "Delete loop", [&](SampleDoc& d) {
      d.loops.erase(d.loops.begin() + i);
      stamp_marks_change(d);
    });
    // Deleting a loop before the current one shifts its index down: with current 2 and loop 0
    // deleted, current becomes 1.
    if (i < app.current_loop) --app.current_loop;
    app.pending_loop.reset();
    app.shared().next_loop_pending = false;
    return;
  }
  // Otherwise a slice with exactly the selection's span loses its marker; when nothing matches,
  // nothing is done and no status is set.
  for (const Slice& s : list_slices(doc)) {
    if (s.start != start || s.end != end) continue;
    edit_delete_marker(app, s.index);
    return;
  }
}

void detect_bpm_command(AppState& app, const CommandFrame& f) {
  const SampleDoc& doc = *app.doc;
  // Only the range is mixed: the same samples as mixing all and cutting.
  const std::vector<float> mix = mix_to_mono_range(doc.channels, f.edit_start, f.edit_end);
  const DetectedTempo found = detect_bpm(mix, doc.rate);
  if (found.kind == TempoKind::None) {
    set_status(app, "Could not detect the BPM (the audio is too short or has no clear beat)");
    return;
  }
  // The window's tempo is taken before app.bpm or the document change, and keep is called only
  // after both.
  const WindowTempoBefore before(app);
  // The status reports the detected value and app.bpm separately, since tempo_rule may make them
  // differ.
  app.bpm = tempo_rule(found.bpm);
  edit_apply_detected_bpm(app, found.bpm);
  before.keep(app);
  set_status_owned(app, "Detected " + two_decimals(found.bpm) + " BPM" +
                            (found.kind == TempoKind::WholeBeats ? ", from the loop length" : "") +
                            "; Korvane's tempo is now " + two_decimals(app.bpm));
}

void bake_in_varispeed(AppState& app) {
  if (app.doc->length() == 0) {
    set_status(app, "Nothing to render");
    return;
  }
  const float v = app.varispeed;
  // A varispeed within 1e-6 of 1 counts as 1.
  if (std::fabs(v - 1.0f) < 1e-6f) {
    set_status(app, "Varispeed is at 1.00x, so there is nothing to bake in");
    return;
  }
  const WindowTempoBefore before(app);
  edit_bake_in_varispeed(app, v);
  app.bpm = tempo_rule(app.doc->tempo);
  before.keep(app, true);
  // Once the audio itself runs at v, playback speed goes back to 1.
  app.varispeed = 1.0f;
  set_status_owned(app, "Baked in " + two_decimals(v) + "x: the audio is rewritten at that speed and the tempo is now " +
                            two_decimals(app.bpm) + " BPM");
}

void open_rename_all(AppState& app, bool quick) {
  const auto slices = list_slices(*app.doc);
  if (slices.empty()) {
    set_status(app, "No markers or regions to rename");
    return;
  }
  // The text field starts with the name of the first slice's marker.
  app.edit_text = app.doc->markers[slices.front().index].name;
  Dialog::RenameAll d;
  for (const Slice& s : slices) d.indices.push_back(s.index);
  d.quick = quick;
  app.dialog = Dialog{std::move(d)};
}

void open_trigger_notes(AppState& app) {
  const auto slices = list_slices(*app.doc);
  if (slices.empty()) {
    set_status(app, "No markers or regions");
    return;
  }
  Dialog::TriggerNotes d;
  for (const Slice& s : slices) d.indices.push_back(s.index);
  app.dialog = Dialog{std::move(d)};
}

// Options 1 to 3 pick a mode; 0 and any other value give Chromatic.
TriggerNoteMode trigger_mode(uint8_t m) {
  switch (m) {
    case 1: return TriggerNoteMode::WhiteKeys;
    case 2: return TriggerNoteMode::BlackKeys;
    case 3: return TriggerNoteMode::Clear;
    default: return TriggerNoteMode::Chromatic;
  }
}

// Beats per slice for the Grid slice sizes; an unknown size slices by beats.
double grid_slice_step(uint8_t size) { return size == 0 ? 0.25 : size == 2 ? 4.0 : 1.0; }

}  // namespace

void dispatch_marker_command(AppState& app, const Command& c, const CommandFrame& f) {
  const uint64_t count = app.doc->markers.size();
  // Commands that take an index do nothing when it is past the end of the marker list.
  const bool valid = c.index < count;
  // Marker commands act at the selection's start, or at the play position when nothing is
  // selected.
  const uint64_t position = f.has_range ? f.edit_start : play_position_index(app);
  switch (c.kind) {
    case K::AddRegion:
      if (!f.has_range) {
        set_status(app, "Select a span of audio first (drag across the waveform), then add a region");
        break;
      }
      edit_add_region(app, f.edit_start, f.edit_end);
      if (!app.doc->markers.empty()) app.selected_item = app.doc->markers.size() - 1;
      break;
    case K::SplitRegion: split_region(app, f); break;
    case K::SnapRegionsToGrid: snap_regions_to_grid(app); break;
    case K::AddMarker: add_marker(app, position); break;
    case K::ConvertMarkersToRegions: {
      const auto& ms = app.doc->markers;
      // Converting goes ahead only when at least one marker is not already a region.
      if (std::none_of(ms.begin(), ms.end(), [](const Marker& m) { return !m.is_region(); })) {
        set_status(app, "No markers to convert");
        break;
      }
      edit_convert_markers_to_regions(app);
      app.selected_item.reset();
      break;
    }
    case K::AddLoop:
      if (!f.has_range) {
        set_status(app, "Make a selection first");
        break;
      }
      // The new loop becomes current; when the edit gives no index, 0 is used.
      app.current_loop = edit_add_loop(app, f.edit_start, f.edit_end).value_or(0);
      app.pending_loop.reset();
      app.shared().next_loop_pending = false;
      break;
    case K::SetFirstDownbeat: edit_set_first_downbeat(app, position); break;
    case K::DeleteAtCursor: delete_at_cursor(app); break;
    case K::EditMarker:
    case K::EditMarkerInfo:
      if (!valid) break;
      app.edit_text = app.doc->markers[c.index].name;
      app.dialog = Dialog{Dialog::EditMarker{c.index}};
      break;
    case K::QuickRename:
      if (valid) edit_rename_marker(app, c.index, c.name);
      break;
    case K::SetPurpose:
      // The byte is checked against SingleCycle, the highest purpose accepted, before the cast, so
      // larger values are dropped.
      if (valid && c.option <= static_cast<uint8_t>(MarkerPurpose::SingleCycle))
        edit_set_purpose(app, c.index, static_cast<MarkerPurpose>(c.option));
      break;
    case K::CloneAsRegion: {
      const auto slices = list_slices(*app.doc);
      // The clone spans the marker's slice, from its start to the slice's end.
      if (const Slice* s = slice_of_marker(slices, c.index)) edit_clone_as_region(app, c.index, s->end);
      break;
    }
    case K::TurnIntoMarker:
      if (!valid) break;
      edit_turn_into_marker(app, c.index);
      app.selected_item.reset();
      break;
    case K::DeleteMarker:
      if (!valid) break;
      edit_delete_marker(app, c.index);
      app.selected_item.reset();
      break;
    case K::RenameAll: open_rename_all(app, false); break;
    case K::QuickRenameAll: open_rename_all(app, true); break;
    case K::AutoRenameAll: edit_auto_rename_all(app); break;
    case K::OpenTriggerNotes: open_trigger_notes(app); break;
    case K::AssignTriggerNotes: edit_assign_trigger_notes(app, trigger_mode(c.option)); break;
    case K::AutoSlice: edit_auto_slice(app, c.option); break;
    case K::GridSlice: edit_grid_slice(app, current_tempo_map(app), grid_slice_step(c.option)); break;
    case K::DetectBeats: {
      const WindowTempoBefore before(app);
      edit_detect_beats(app);
      // Here the window's tempo takes the document's detected tempo directly, between the capture
      // and keep.
      app.bpm = app.doc->tempo;
      before.keep(app);
      break;
    }
    case K::DetectBpm: detect_bpm_command(app, f); break;
    case K::BakeInVarispeed: bake_in_varispeed(app); break;
    case K::DetectPitchRegions: edit_detect_pitch_regions(app); break;
    case K::ZeroCrossCheck: edit_zero_cross_check(app); break;
    // Each press flips the document's frozen flag.
    case K::ToggleFreeze: edit_set_frozen(app, !app.doc->frozen); break;
    default: break;
  }
}

}  // namespace korvane
