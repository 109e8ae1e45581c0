#pragma once
// Where new sounds begin: level jumps of the mono mix in 5 ms blocks.
#include <cstdint>
#include <optional>
#include <vector>

#include "doc/sample_doc.h"

namespace korvane {

// Ascending, duplicate-free sample positions. Empty for empty or silent
// audio; otherwise it starts with 0, the start of the audio.
using OnsetList = std::vector<uint64_t>;

// sensitivity 0 (least) to 2 (most sensitive).
OnsetList detect_onsets(const ChannelBuffers& channels, uint32_t rate, uint8_t sensitivity);

// Block length for onset detection: 5 ms, never under 32 samples.
uint64_t onset_block_length(uint32_t rate);

// The tempo told by the middle interval between onsets, folded into
// [80, 160]; none with fewer than 4 onsets.
std::optional<float> tempo_from_onsets(const OnsetList& onsets, uint32_t rate);

}  // namespace korvane
