#pragma once
// Edits that change sample values inside a span [start, end) and leave the
// length, markers, loops and downbeat alone. The span is clamped to the
// document's length and then to each channel's own length, so a channel
// shorter than channel 0 is never written past its end.
#include <cstdint>
#include <utility>
#include <vector>

#include "doc/sample_doc.h"

namespace korvane {

void apply_reverse_polarity(SampleDoc& doc, uint64_t start, uint64_t end);
void apply_normalize(SampleDoc& doc, uint64_t start, uint64_t end);
void apply_fade_in(SampleDoc& doc, uint64_t start, uint64_t end);
void apply_fade_out(SampleDoc& doc, uint64_t start, uint64_t end);
void apply_declick_in(SampleDoc& doc, uint64_t start, uint64_t end);
void apply_declick_out(SampleDoc& doc, uint64_t start, uint64_t end);
void apply_center(SampleDoc& doc, uint64_t start, uint64_t end);
void apply_reverse(SampleDoc& doc, uint64_t start, uint64_t end);
void apply_normalize_all_regions(SampleDoc& doc, const std::vector<std::pair<uint64_t, uint64_t>>& spans,
                                 const std::vector<float>& peaks, float target);

// Largest absolute sample of the span over all channels, NaN skipped.
float span_peak(const SampleDoc& doc, uint64_t start, uint64_t end);

}  // namespace korvane
