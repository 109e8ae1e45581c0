#pragma once
// Edits that put markers and regions on the beat grid of a tempo map. Each
// is handed a document already made unique.
#include <cstdint>
#include <optional>

#include "doc/sample_doc.h"
#include "tempo/tempo_map.h"

namespace korvane {

// Snaps every entry (or only the selected one) to the grid of `step` beats,
// within [0, length]. A region whose ends meet is given one step of length;
// one that still would not have its start before its end is left alone.
void apply_snap_to_grid(SampleDoc& doc, std::optional<uint64_t> selected, const TempoMap& map, double step,
                        uint64_t length);
// Keeps the tempo markers and cuts the audio into "Region #n" regions at the
// grid lines of `step` beats, then sorts the list by position. A step that
// is not above 0 changes nothing.
void apply_grid_slice(SampleDoc& doc, const TempoMap& map, double step);

}  // namespace korvane
