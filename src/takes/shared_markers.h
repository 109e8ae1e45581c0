#pragma once
// The plain markers (markers that are not regions) that all takes of a
// window share, carried between takes of different rates and lengths.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "doc/sample_doc.h"

namespace korvane {

// Copies of the plain markers, in order.
std::vector<Marker> plain_markers_of(const std::vector<Marker>& markers);

// The plain markers moved from `from_rate` to `to_rate` (positions rounded,
// halves away from zero), without those that land at or past `bound`; an
// end, where present, is scaled the same way and kept at most `bound`.
std::vector<Marker> rescale_plain_markers(const std::vector<Marker>& markers, uint32_t from_rate, uint64_t bound,
                                          uint32_t to_rate);

// The shared markers placed into audio of `length` samples at `rate`,
// followed by the document's own regions, sorted by position (stable).
std::vector<Marker> merge_shared_markers(const std::vector<Marker>& shared, uint32_t shared_rate, uint64_t length,
                                         uint32_t rate, const std::vector<Marker>& own);

// Every field alike (a NaN tempo never matches).
bool same_marker(const Marker& a, const Marker& b);

// Whether the two lists hold the same entries, in any order.
bool same_entries(const std::vector<Marker>& a, const std::vector<Marker>& b);

// Where entry `index` of `from` stands in `to`: the entry alike in every
// field, the same one of several alike (the second stays the second).
// None when `to` has no such entry.
std::optional<uint64_t> same_entry_in(const std::vector<Marker>& from, uint64_t index, const std::vector<Marker>& to);

// A step of a drag that moved entries of the marker list, their positions
// and ends alone, taking the document from one revision to the next.
struct MarksStep {
  uint64_t from = 0;  // revisions
  uint64_t to = 0;
  std::array<uint64_t, 2> moved{};
  size_t count = 0;
};

// What the shared-marker sync last left settled: at `revision` the synced
// list equals the document's markers and the shared markers are its plain
// markers at the document's rate; `within_length` when every plain marker
// lies inside the audio, so that placing the shared markers again would
// give the same entries.
struct SyncAlignment {
  uint64_t revision = 0;  // 0: none
  bool within_length = false;
  // The place among the plain markers of the entry last moved.
  uint64_t ranked_index = UINT64_MAX;
  uint64_t plain_rank = 0;
};

// The alignment of `doc` at its revision; every plain marker checked
// against its length.
SyncAlignment sync_alignment(const SampleDoc& doc);

enum class StepFollowed : uint8_t {
  No,          // the sync must look at every mark
  TookPlain,   // a moved plain marker changed: the shared markers follow it
  Settled,     // only regions or nothing moved: all stays placed
};

// Brings the shared markers and the synced list along for a drag step from
// the aligned revision to `doc`, for the moved entries alone, with the
// outcome a look at every mark would have. No, nothing changed, when the
// step does not start where the alignment stands, a moved entry became or
// stopped being a region, or the placing might differ.
StepFollowed follow_marks_step(const MarksStep& step, SyncAlignment& alignment, const SampleDoc& doc,
                               uint32_t shared_rate, std::vector<Marker>& shared, std::vector<Marker>& synced);

}  // namespace korvane
