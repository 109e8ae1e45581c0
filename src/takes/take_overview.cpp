#include "takes/take_overview.h"

#include <algorithm>

namespace korvane {

TakeOverview take_overview(const ChannelBuffers& channels) {
  TakeOverview out;
  if (channels.empty() || channels[0].empty()) return out;
  const uint64_t len = channels[0].size();
  const float count = static_cast<float>(channels.size());
  out.resize(kOverviewBuckets);
  for (uint64_t i = 0; i < kOverviewBuckets; ++i) {
    // L × i cannot overflow for any audio that fits in memory.
    const uint64_t lo = std::min(len * i / kOverviewBuckets, len);
    const uint64_t hi = std::min(std::max(len * (i + 1) / kOverviewBuckets, lo + 1), len);
    const uint64_t step = std::max<uint64_t>(1, (hi - lo) / 256);
    float mn = 0.0f, mx = 0.0f;
    for (uint64_t s = lo; s < hi; s += step) {
      float sum = 0.0f;
      // A channel shorter than channel 0 adds silence past its end.
      for (const auto& ch : channels) sum += s < ch.size() ? ch[s] : 0.0f;
      const float v = sum / count;
      if (v < mn) mn = v;  // false for NaN
      if (v > mx) mx = v;
    }
    out[i] = {mn, mx};
  }
  return out;
}

}  // namespace korvane
