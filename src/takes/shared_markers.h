#pragma once
// The plain markers (markers that are not regions) that all takes of a
// window share, carried between takes of different rates and lengths.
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

}  // namespace korvane
