#pragma once
// Reading and extending the marker and loop lists of a document.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doc/sample_doc.h"

namespace korvane {

// One span that a marker or region stands for; end is always past start.
struct Slice {
  uint64_t index = 0;  // position of the entry in SampleDoc::markers
  uint64_t start = 0;
  uint64_t end = 0;
  bool operator==(const Slice&) const = default;
};

struct Span {
  uint64_t start = 0;
  uint64_t end = 0;  // exclusive
  bool operator==(const Span&) const = default;
};

// Appends a plain marker named "Marker N" at pos and stamps the revision.
void add_marker_at(SampleDoc& doc, uint64_t pos);
std::vector<Slice> list_slices(const SampleDoc& doc);
bool can_split_region(const SampleDoc& doc, uint64_t marker_index, std::optional<uint64_t> pos);
// Adds the loop (a, b) in either order; returns its index in the sorted list.
uint64_t insert_loop(SampleDoc& doc, uint64_t a, uint64_t b);
std::optional<std::pair<std::string, uint64_t>> split_numbered_name(const std::string& name);
std::vector<Span> slice_spans_in_selection(const std::vector<Slice>& slices, bool has_selection, uint64_t sel_start,
                                           uint64_t sel_end);
std::vector<float> peaks_of_ranges(const std::vector<Span>& spans, const SampleDoc& doc);

}  // namespace korvane
