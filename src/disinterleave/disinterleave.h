#pragma once
// Weaving a new recording into the audio it was recorded against: both are
// cut at their upward zero crossings, and the result alternates one piece
// of the old audio with one piece of the new.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "doc/sample_doc.h"

namespace korvane {

// [start, end) pieces covering a signal from 0 to its length, in order.
using SegmentList = std::vector<std::pair<uint64_t, uint64_t>>;

// Cuts at 0, at every b where signal[b - 1] < 0 <= signal[b], and at the
// end. Empty for an empty signal.
SegmentList split_at_zero_crossings(std::span<const float> signal);

// Appends [start, end) of source channel min(i, count - 1) to output
// channel i; stops at the first output channel whose source is too short.
void copy_chunk_ranges(ChannelBuffers& out, const ChannelBuffers& source, uint64_t start, uint64_t end);

// The kept audio K woven with the recorded audio N (brought to K's rate
// first): K0 N0 K1 N1 ... and then the rest of the longer list. The result
// carries K's metadata, no markers or loops, and a new revision. None when
// N holds no audio.
std::optional<SampleDoc> disinterleave(const SampleDoc& kept, const SampleDoc& recorded);

}  // namespace korvane
