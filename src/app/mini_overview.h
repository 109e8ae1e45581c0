#pragma once
// The mini view's overview of the sample: 160 column peaks, kept until the
// document's audio generation or its length changes.
#include <array>
#include <cstdint>

#include "doc/sample_doc.h"

namespace korvane {

inline constexpr size_t kMiniColumns = 160;

struct MiniOverview {
  bool valid = false;
  uint64_t audio_generation = 0;
  uint64_t length = 0;  // of channel 0
  std::array<float, kMiniColumns> peaks{};
};

// Column j: the largest magnitude over all channels in [j·n/160,
// (j+1)·n/160) of channel 0's length n, reading every k-th sample with
// k = max(1, span / 200). Cheap enough for every frame of a recording.
void compute_mini_overview(const SampleDoc& doc, std::array<float, kMiniColumns>& peaks);

// Recomputes `cache` when the document's audio generation or length differs.
const std::array<float, kMiniColumns>& mini_overview_of(const SampleDoc& doc, MiniOverview& cache);

}  // namespace korvane
