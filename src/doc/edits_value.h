#pragma once
// Edits that change sample values inside a span [start, end) and leave the
// length, markers, loops and downbeat alone. The span is clamped to the
// document's length and then to each channel's own length, so a channel
// shorter than channel 0 is never written past its end.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "doc/sample_doc.h"
#include "doc/thread_pool.h"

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

// A value edit that changes each sample of its span from that sample alone
// (and where it lies), so that the new audio can be written in the pass
// that reads the old one, into another buffer or in place.
struct ValueEdit {
  uint64_t start = 0, end = 0;  // the span, within the document's length
  // Writes dst[k] from src[k] for k < n, where src[0] is sample `at` of the
  // span (counted from `start`) in channel `c`. dst may be src. Null when
  // the edit changes nothing.
  std::function<void(size_t c, const float* src, float* dst, uint64_t at, uint64_t n)> block;
};

ValueEdit reverse_polarity_edit(const SampleDoc& doc, uint64_t start, uint64_t end);
// Reads the span once for its peak (split across the pool's threads).
ValueEdit normalize_edit(const SampleDoc& doc, uint64_t start, uint64_t end, ThreadPool* pool = nullptr);
ValueEdit fade_in_edit(const SampleDoc& doc, uint64_t start, uint64_t end);
ValueEdit fade_out_edit(const SampleDoc& doc, uint64_t start, uint64_t end);
// Reads the span once for each channel's mean.
ValueEdit center_edit(const SampleDoc& doc, uint64_t start, uint64_t end);
// Channel c scaled by gain(c).
ValueEdit gain_edit(const SampleDoc& doc, uint64_t start, uint64_t end, std::function<float(size_t c)> gain);

// Runs the edit over the document's channels in place (the revision is the
// caller's).
void apply_value_edit(SampleDoc& doc, const ValueEdit& e);
// Channel c of the edited document from `in` in one pass: `out` is `in`
// itself (changed in place), or another buffer whose contents are never
// read, sized first by size_fresh (doc/fresh_audio.h) and then written over.
// Long audio is split across the pool's threads.
void write_value_edit(const ValueEdit& e, size_t c, const std::vector<float>& in, std::vector<float>& out,
                      ThreadPool* pool = nullptr);
// Samples [lo, hi) of channel c of the edited document, from `in`, written
// at `into` (which is not `in`).
void write_value_range(const ValueEdit& e, size_t c, const std::vector<float>& in, uint64_t lo, uint64_t hi,
                       float* into);

// Largest absolute sample of the span over all channels, NaN skipped; long
// audio is read on the pool's threads.
float span_peak(const SampleDoc& doc, uint64_t start, uint64_t end, ThreadPool* pool = nullptr);

}  // namespace korvane
