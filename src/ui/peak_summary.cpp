#include "ui/peak_summary.h"

#include <algorithm>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvane {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

inline void fold_one(float v, float& mn, float& mx) {
  // Comparisons with NaN are false, so NaN samples fall through.
  if (v < mn) mn = v;
  if (v > mx) mx = v;
}

// Folds a summary entry; an empty one (+inf, -inf) changes nothing.
inline void fold_entry(const ColumnPeak& e, float& mn, float& mx) {
  if (e.min < mn) mn = e.min;
  if (e.max > mx) mx = e.max;
}

}  // namespace

void fold_samples(std::span<const float> samples, float& mn, float& mx) {
  const float* x = samples.data();
  size_t n = samples.size();
  size_t i = 0;
#if defined(__SSE2__)
  if (n >= 16) {
    // min_ps(x, m) is x < m ? x : m, which keeps m for a NaN x: the same
    // rule as the scalar loop, four lanes at a time.
    __m128 mn0 = _mm_set1_ps(kInf), mn1 = mn0;
    __m128 mx0 = _mm_set1_ps(-kInf), mx1 = mx0;
    for (; i + 8 <= n; i += 8) {
      __m128 a = _mm_loadu_ps(x + i);
      __m128 b = _mm_loadu_ps(x + i + 4);
      mn0 = _mm_min_ps(a, mn0);
      mn1 = _mm_min_ps(b, mn1);
      mx0 = _mm_max_ps(a, mx0);
      mx1 = _mm_max_ps(b, mx1);
    }
    alignas(16) float lo[4], hi[4];
    _mm_store_ps(lo, _mm_min_ps(mn0, mn1));
    _mm_store_ps(hi, _mm_max_ps(mx0, mx1));
    for (int k = 0; k < 4; ++k) fold_entry({lo[k], hi[k]}, mn, mx);
  }
#endif
  for (; i < n; ++i) fold_one(x[i], mn, mx);
}

void fold_mean(const ChannelBuffers& channels, uint64_t lo, uint64_t hi, float& mn, float& mx) {
  if (channels.empty()) return;
  auto count = static_cast<float>(channels.size());
  for (uint64_t s = lo; s < hi; ++s) {
    float sum = 0.0f;
    // A channel shorter than the first adds silence past its end.
    for (const auto& ch : channels) sum += s < ch.size() ? ch[s] : 0.0f;
    fold_one(sum / count, mn, mx);
  }
}

template <class FoldBlock>
MinMaxPyramid MinMaxPyramid::build(uint64_t length, ThreadPool* pool, const FoldBlock& fold_block) {
  MinMaxPyramid p;
  std::vector<ColumnPeak> base((length + kBlock - 1) / kBlock);
  const unsigned parts = parts_for(pool);
  run_parts(pool, parts, [&](unsigned i) {
    auto [first, last] = split_range(base.size(), i, parts);
    for (uint64_t b = first; b < last; ++b) {
      uint64_t lo = b * kBlock;
      float mn = kInf, mx = -kInf;
      fold_block(lo, std::min(lo + kBlock, length), mn, mx);
      base[b] = {mn, mx};
    }
  });
  p.levels_.push_back(std::move(base));
  p.build_levels();
  return p;
}

MinMaxPyramid MinMaxPyramid::of_channel(std::span<const float> samples, ThreadPool* pool) {
  return build(samples.size(), pool, [&](uint64_t lo, uint64_t hi, float& mn, float& mx) {
    fold_samples(samples.subspan(lo, hi - lo), mn, mx);
  });
}

MinMaxPyramid MinMaxPyramid::of_mean(const ChannelBuffers& channels, uint64_t length, ThreadPool* pool) {
  return build(length, pool,
               [&](uint64_t lo, uint64_t hi, float& mn, float& mx) { fold_mean(channels, lo, hi, mn, mx); });
}

void MinMaxPyramid::build_levels() {
  while (levels_.back().size() > kFan) {
    const auto& below = levels_.back();
    std::vector<ColumnPeak> up((below.size() + kFan - 1) / kFan);
    for (size_t u = 0; u < up.size(); ++u) {
      float mn = kInf, mx = -kInf;
      size_t end = std::min(below.size(), (u + 1) * kFan);
      for (size_t k = u * kFan; k < end; ++k) fold_entry(below[k], mn, mx);
      up[u] = {mn, mx};
    }
    levels_.push_back(std::move(up));
  }
}

void MinMaxPyramid::fold_level(size_t level, uint64_t lo, uint64_t hi, float& mn, float& mx) const {
  const auto& entries = levels_[level];
  auto fold_entries = [&](uint64_t a, uint64_t b) {
    for (uint64_t k = a; k < b; ++k) fold_entry(entries[k], mn, mx);
  };
  uint64_t first = (lo + kFan - 1) / kFan;
  uint64_t last = hi / kFan;
  if (level + 1 >= levels_.size() || first >= last) {
    fold_entries(lo, hi);
    return;
  }
  fold_entries(lo, first * kFan);
  fold_level(level + 1, first, last, mn, mx);
  fold_entries(last * kFan, hi);
}

const MinMaxPyramid& PeakSummaries::channel(const SampleDoc& doc, size_t c, ThreadPool* pool) {
  if (channels.size() != channel_count) channels.resize(channel_count);
  auto& slot = channels[c];
  if (!slot) {
    const auto& ch = doc.channels[c];
    slot = MinMaxPyramid::of_channel(std::span<const float>(ch).first(std::min<uint64_t>(length, ch.size())), pool);
  }
  return *slot;
}

const MinMaxPyramid& PeakSummaries::mean_of(const SampleDoc& doc, ThreadPool* pool) {
  if (!mean) mean = MinMaxPyramid::of_mean(doc.channels, length, pool);
  return *mean;
}

}  // namespace korvane
