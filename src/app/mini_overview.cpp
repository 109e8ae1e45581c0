/*
 * Fills 160 column peaks and keeps them in a MiniOverview keyed by the audio generation and
 * channel 0's length.
 */
#include "app/mini_overview.h"

#include <algorithm>
#include <cmath>

namespace korvane {

void compute_mini_overview(const SampleDoc& doc, std::array<float, kMiniColumns>& peaks) {
  peaks.fill(0.0f);
  if (doc.channels.empty()) return;
  const uint64_t n = doc.channels[0].size();
  for (size_t j = 0; j < kMiniColumns; ++j) {
    const uint64_t start = j * n / kMiniColumns, end = (j + 1) * n / kMiniColumns;
    // Example: n = 1,600,000 gives 10,000 samples per column and k = 50, so each channel is read
    // at 200 points per column.
    const uint64_t k = std::max<uint64_t>(1, (end - start) / 200);
    float peak = 0.0f;
    for (const auto& ch : doc.channels) {
      // A shorter channel stops at its own end.
      const uint64_t stop = std::min<uint64_t>(end, ch.size());
      for (uint64_t i = start; i < stop; i += k) peak = std::max(peak, std::fabs(ch[i]));
    }
    peaks[j] = peak;
  }
}

const std::array<float, kMiniColumns>& mini_overview_of(const SampleDoc& doc, MiniOverview& cache) {
  const uint64_t length = doc.channels.empty() ? 0 : doc.channels[0].size();
  if (!cache.valid || cache.audio_generation != doc.audio_generation || cache.length != length) {
    compute_mini_overview(doc, cache.peaks);
    // peaks already holds the new values, and the assignment keeps them while setting the key.
    cache = {true, doc.audio_generation, length, cache.peaks};
  }
  return cache.peaks;
}

}  // namespace korvane
