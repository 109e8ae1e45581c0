#pragma once
// Edits of markers, regions, loops, the first downbeat and the frozen flag;
// none of them touches the audio. Each is handed a document already made
// unique, and marker indices already checked against the list. Those that
// matter to caches stamp a new revision; renames, purposes, turning into a
// marker and cloning keep it, and move only the marks generation.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "doc/sample_doc.h"

namespace korvane {

// Where the zero-cross check moves position p: the left sample of the
// nearest sign change within 2,048 samples of the mono mix, the earlier
// side first; positions past the end come back to the last sample.
uint64_t nearest_zero_cross(const std::vector<float>& mono, uint64_t p);
void apply_zero_cross_check(SampleDoc& doc);
void apply_set_frozen(SampleDoc& doc, bool frozen);
// Splits the slice of entry i at `at` (its middle without one); false when
// there is no slice or the point is not strictly inside it.
bool apply_split_region(SampleDoc& doc, uint64_t i, std::optional<uint64_t> at);
void apply_add_marker(SampleDoc& doc, uint64_t pos);
void apply_convert_markers_to_regions(SampleDoc& doc);
// Returns the index of the loop in the sorted loop list.
uint64_t apply_add_loop(SampleDoc& doc, uint64_t a, uint64_t b);
void apply_set_first_downbeat(SampleDoc& doc, uint64_t pos);
void apply_rename_marker(SampleDoc& doc, uint64_t i, std::string name);
void apply_set_purpose(SampleDoc& doc, uint64_t i, MarkerPurpose purpose);
void apply_delete_marker(SampleDoc& doc, uint64_t i);
void apply_turn_into_marker(SampleDoc& doc, uint64_t i);
void apply_clone_as_region(SampleDoc& doc, uint64_t i, uint64_t end);
// Names every slice by its sound: Hit, Kick, Snare, Hat or Cymbal, counted.
void apply_auto_rename_all(SampleDoc& doc);

enum class TriggerNoteMode : uint8_t { Chromatic = 0, WhiteKeys = 1, BlackKeys = 2, Clear = 3 };
void apply_assign_trigger_notes(SampleDoc& doc, TriggerNoteMode mode);
void apply_add_region(SampleDoc& doc, uint64_t start, uint64_t end);

}  // namespace korvane
