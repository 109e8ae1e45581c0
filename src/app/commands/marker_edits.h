#pragma once
// The marker, region and analysis edit commands: each runs its body inside
// the edit frame under its undo label. Marker indices are checked by the
// callers against the current list.
#include <cstdint>
#include <optional>
#include <string>

#include "app/app_state.h"
#include "doc/edits_marker.h"
#include "tempo/tempo_map.h"

namespace korvane {

// Marker and region edits.
void edit_zero_cross_check(AppState& app);
// "Freeze regions" when freezing, "Unfreeze regions" when thawing.
void edit_set_frozen(AppState& app, bool frozen);
void edit_split_region(AppState& app, uint64_t index, std::optional<uint64_t> at);
void edit_snap_to_grid(AppState& app, std::optional<uint64_t> selected, const TempoMap& map, double step,
                       uint64_t length);
void edit_add_marker(AppState& app, uint64_t pos);
void edit_convert_markers_to_regions(AppState& app);
// The new loop's index; none when the edit was refused.
std::optional<uint64_t> edit_add_loop(AppState& app, uint64_t a, uint64_t b);
void edit_set_first_downbeat(AppState& app, uint64_t pos);
void edit_rename_marker(AppState& app, uint64_t index, const std::string& name);
void edit_set_purpose(AppState& app, uint64_t index, MarkerPurpose purpose);
// "Delete region" for an entry with an end (degenerate regions too), else
// "Delete marker".
void edit_delete_marker(AppState& app, uint64_t index);
void edit_turn_into_marker(AppState& app, uint64_t index);
void edit_clone_as_region(AppState& app, uint64_t index, uint64_t end);
void edit_auto_rename_all(AppState& app);
void edit_assign_trigger_notes(AppState& app, TriggerNoteMode mode);
void edit_add_region(AppState& app, uint64_t start, uint64_t end);
void edit_rename_marker_from_dialog(AppState& app, uint64_t index, std::string name);
void edit_rename_in_rename_all(AppState& app, uint64_t index, std::string name);

// Slicing and analysis edits.
void edit_detect_beats(AppState& app);
void edit_detect_pitch_regions(AppState& app);
void edit_auto_slice(AppState& app, uint8_t sensitivity);
void edit_grid_slice(AppState& app, const TempoMap& map, double step);
void edit_apply_detected_bpm(AppState& app, float bpm);

}  // namespace korvane
