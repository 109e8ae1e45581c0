#pragma once
// The small picture of a take's audio that the takes list draws: 1024
// minimum/maximum pairs of the mean of its channels over equal buckets.
#include <cstdint>
#include <vector>

#include "doc/sample_doc.h"

namespace korvane {

struct OverviewPair {
  float min = 0.0f;
  float max = 0.0f;
  bool operator==(const OverviewPair&) const = default;
};

using TakeOverview = std::vector<OverviewPair>;

inline constexpr uint64_t kOverviewBuckets = 1024;

// Empty without channels or with an empty channel 0. A bucket reads every
// s-th sample (s keeps about 256 reads a bucket); both ends start at 0, so
// a bucket of positive audio still reaches down to 0; NaN is skipped.
TakeOverview take_overview(const ChannelBuffers& channels);

// The overview of the current document kept by the takes strip, with what
// it was made from.
struct TimelineOverview {
  TakeOverview pairs;
  uint64_t audio_generation = 0;
  uint64_t length = 0;
};

}  // namespace korvane
