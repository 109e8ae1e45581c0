#pragma once
// Minima and maxima of runs of samples: the blocks of kPeakBlock samples
// that the waveform's summaries start from, and the fold they are made by.
// A reader can make them while each stretch of a file it converts is still
// in the processor's cache, so that nothing reads the whole audio again.
#include <cstdint>
#include <span>
#include <vector>

namespace korvane {

// A minimum and a maximum: of a block of samples, or of one point column of
// a waveform lane. A block whose samples are all NaN is (+inf, -inf).
struct ColumnPeak {
  float min = 0.0f;
  float max = 0.0f;
  bool operator==(const ColumnPeak&) const = default;
};

// Samples per block.
inline constexpr uint64_t kPeakBlock = 64;

// The peaks of one channel, block by block; the last block may be partial.
using PeakBlocks = std::vector<ColumnPeak>;

// Folds one sample into (mn, mx): a NaN sample leaves both alone, every
// other one lowers the running minimum and raises the running maximum.
inline void fold_sample(float v, float& mn, float& mx) {
  // Comparisons with NaN are false, so NaN samples fall through.
  if (v < mn) mn = v;
  if (v > mx) mx = v;
}

// Folds samples into (mn, mx) by the same rule.
void fold_samples(std::span<const float> samples, float& mn, float& mx);

// Folds samples [lo, hi) of a channel, at `samples` (which points at sample
// lo), into `blocks`, which hold the blocks of samples [0, lo): the block
// sample lo falls in (when lo is inside one) is folded further, and an entry
// is added for every block that starts in [lo, hi).
void append_to_blocks(const float* samples, uint64_t lo, uint64_t hi, PeakBlocks& blocks);

}  // namespace korvane
