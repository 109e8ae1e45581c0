/*
 * Builds tables that give the palette index of a float value, or of a magnitude's double square,
 * without a logarithm per pixel. Each constructor binary-searches bit patterns for the least value
 * reaching each index, then stores the index at each bucket's low end. A lookup is one bucket read
 * plus one comparison. Tables are built once per gain, or per gain and scale, and shared.
 */
#include "spectrum/level_index.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace korvane {

size_t level_index_direct(float v, float gain_db) {
  // At 0 dB, v = 0.001 gives (−60 + 120) / 120 = 0.5, which is index 511. v = 0 gives about −180
  // dB and clamps to 0. A NaN passes clamp unchanged and fails the test below.
  const float level = std::clamp((20.0f * std::log10(v + 1e-9f) + gain_db + 120.0f) / 120.0f, 0.0f, 1.0f);
  return level >= 0.0f ? static_cast<size_t>(level * 1023.0f) : 0;
}

LevelIndex::LevelIndex(float gain_db) {
  // Non-negative floats are ordered as their bit patterns, and the index
  // never falls as the value grows: search the bits for each start.
  const uint32_t top = bits(std::numeric_limits<float>::infinity());
  for (size_t i = 1; i < starts_.size(); ++i) {
    // Each search starts at the previous start. An index that no finite value reaches gets
    // infinity's bits.
    uint32_t lo = i > 1 ? bits(starts_[i - 1]) : 0;
    uint32_t hi = top;
    while (lo < hi) {
      const uint32_t mid = lo + (hi - lo) / 2;
      if (level_index_direct(std::bit_cast<float>(mid), gain_db) >= i) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    starts_[i] = std::bit_cast<float>(lo);
  }
  first_bucket_ = bits(starts_[1]) >> kBucketShift;
  const uint32_t last_bucket = bits(starts_[1023]) >> kBucketShift;
  buckets_.resize(last_bucket - first_bucket_ + 1);
  for (uint32_t b = first_bucket_; b <= last_bucket; ++b) {
    buckets_[b - first_bucket_] =
        static_cast<uint16_t>(level_index_direct(std::bit_cast<float>(b << kBucketShift), gain_db));
  }
}

SquareLevelIndex::SquareLevelIndex(const LevelIndex& levels, float scale) {
  auto magnitude = [scale](double square) { return static_cast<float>(std::sqrt(square)) * scale; };
  const uint64_t top = bits(std::numeric_limits<double>::infinity());
  for (size_t i = 1; i < starts_.size(); ++i) {
    uint64_t lo = i > 1 ? bits(starts_[i - 1]) : 0;
    uint64_t hi = top;
    while (lo < hi) {
      const uint64_t mid = lo + (hi - lo) / 2;
      // The root, rounded to float, never falls as the square grows, so the search stays valid.
      if (magnitude(std::bit_cast<double>(mid)) >= levels.start(i)) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    starts_[i] = std::bit_cast<double>(lo);
  }
  first_bucket_ = bits(starts_[1]) >> kBucketShift;
  const uint64_t last_bucket = bits(starts_[1023]) >> kBucketShift;
  buckets_.resize(last_bucket - first_bucket_ + 1);
  for (uint64_t b = first_bucket_; b <= last_bucket; ++b) {
    buckets_[b - first_bucket_] = static_cast<uint16_t>(levels(magnitude(std::bit_cast<double>(b << kBucketShift))));
  }
}

const LevelIndex& level_index_table(bool enhanced) {
  if (enhanced) {
    static const LevelIndex raised(6.0f);
    return raised;
  }
  static const LevelIndex plain(0.0f);
  return plain;
}

const SquareLevelIndex& square_level_index_table(bool enhanced, float scale) {
  static std::mutex lock;
  static std::map<std::pair<bool, float>, std::unique_ptr<const SquareLevelIndex>> tables;
  std::lock_guard<std::mutex> guard(lock);
  // operator[] first inserts an empty entry; if the constructor throws, the entry stays empty and
  // the next call builds it again.
  auto& t = tables[{enhanced, scale}];
  if (!t) t = std::make_unique<const SquareLevelIndex>(level_index_table(enhanced), scale);
  return *t;
}

}  // namespace korvane
