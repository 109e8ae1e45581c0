/*
 * Finds onsets by mixing to mono, taking the RMS level of each block, and marking a block that
 * rises above a floor tied to the loudest block and above the recent background by a
 * sensitivity-dependent factor. Each hit is moved back to where its rise began. Hits closer than
 * the row's minimum gap to the last one are skipped.
 */
#include "bpm/onset_detect.h"

#include <algorithm>
#include <cmath>

#include "doc/buffer_ops.h"

namespace korvane {

namespace {

struct SensitivityRow {
  double min_gap_ms;
  float rise;
};

// A shorter minimum gap and a smaller rise factor make each later row pick up more onsets.
constexpr SensitivityRow kSensitivity[3] = {{250.0, 2.2f}, {120.0, 1.6f}, {50.0, 1.25f}};
constexpr double kNominalBlockMs = 5.0;

std::vector<float> block_levels(const std::vector<float>& mono, uint64_t b) {
  const uint64_t n = mono.size();
  std::vector<float> levels;
  // Ceiling division; the last block may be shorter and is averaged over its own length.
  levels.reserve((n + b - 1) / b);
  for (uint64_t start = 0; start < n; start += b) {
    const uint64_t end = std::min(start + b, n);
    float sum = 0.0f;
    for (uint64_t i = start; i < end; ++i) sum += mono[i] * mono[i];
    levels.push_back(std::sqrt(sum / static_cast<float>(end - start)));
  }
  return levels;
}

// Largest of 0 and the given levels; NaN levels count for nothing.
float max_level(const float* first, const float* last) {
  float m = 0.0f;
  // *p > m is false for NaN, so a NaN never becomes the maximum.
  for (const float* p = first; p != last; ++p)
    if (*p > m) m = *p;
  return m;
}

}  // namespace

uint64_t onset_block_length(uint32_t rate) { return std::max<uint64_t>(rate / 200, 32); }

OnsetList detect_onsets(const ChannelBuffers& channels, uint32_t rate, uint8_t sensitivity) {
  if (channels.empty() || channels[0].empty()) return {};
  const std::vector<float> mono = mix_to_mono(channels);
  const uint64_t n = mono.size();
  const uint64_t b = onset_block_length(rate);
  const std::vector<float> levels = block_levels(mono, b);
  const size_t blocks = levels.size();

  const float peak = max_level(levels.data(), levels.data() + blocks);
  if (peak < 0.000001f) return {};

  // Out-of-range sensitivities are read as the most sensitive row rather
  // than past the table.
  const SensitivityRow& row = kSensitivity[std::min<uint8_t>(sensitivity, 2)];
  // The gap counts nominal 5 ms blocks (250 ms gives 50), even where the floor of 32 samples makes
  // real blocks longer.
  const size_t gap = static_cast<size_t>(row.min_gap_ms / kNominalBlockMs);
  // For example, a peak of 0.5 gives an absolute floor of 0.02 and a background floor of 0.01.
  const float abs_floor = 0.04f * peak;
  const float bg_floor = 0.5f * abs_floor;

  // 0 is always the first onset, and last = 0 counts the gap from the start.
  OnsetList onsets{0};
  size_t last = 0;
  for (size_t k = 2; k < blocks; ++k) {
    // The background is the loudest of up to eight blocks before k.
    const float bg = max_level(levels.data() + (k >= 8 ? k - 8 : 0), levels.data() + k);
    const float level = levels[k];
    // Written negated, so a NaN level is never an onset.
    if (!(level > abs_floor && level > std::max(bg, bg_floor) * row.rise && k - last >= gap)) continue;
    // Move back to where the rise began, at most four blocks.
    const size_t lowest = k >= 4 ? k - 4 : 0;
    size_t o = k;
    while (o > lowest && levels[o] > levels[o - 1]) --o;
    onsets.push_back(std::min<uint64_t>(o * b, n - 1));
    last = k;
  }
  // A move back from an early block can land on block 0 and repeat the leading 0, hence the sort
  // and removal of duplicates.
  std::sort(onsets.begin(), onsets.end());
  onsets.erase(std::unique(onsets.begin(), onsets.end()), onsets.end());
  return onsets;
}

std::optional<float> tempo_from_onsets(const OnsetList& onsets, uint32_t rate) {
  if (onsets.size() < 4) return std::nullopt;
  std::vector<double> intervals;
  intervals.reserve(onsets.size() - 1);
  for (size_t i = 1; i < onsets.size(); ++i) intervals.push_back(static_cast<double>(onsets[i] - onsets[i - 1]));
  std::sort(intervals.begin(), intervals.end());
  const double middle = intervals[intervals.size() / 2];
  // Equal neighbouring onsets give zero intervals; a zero middle returns none.
  if (!(middle > 0.0)) return std::nullopt;
  // For example, rate 48000 with a middle interval of 48000 samples gives 60, which the loop below
  // doubles to 120.
  float t = static_cast<float>(static_cast<double>(rate) * 60.0 / middle);
  // A rate of 0 would give 0 and never reach the range by doubling.
  if (!(t > 0.0f) || !std::isfinite(t)) return std::nullopt;
  while (t < 80.0f) t *= 2.0f;
  while (t > 160.0f) t *= 0.5f;
  return t;
}

}  // namespace korvane
