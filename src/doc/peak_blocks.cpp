#include "doc/peak_blocks.h"

#include <algorithm>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvane {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

}  // namespace

void fold_samples(std::span<const float> samples, float& mn_out, float& mx_out) {
  // The running values live in locals: a float& that might alias the
  // samples would be reloaded every step.
  float mn = mn_out, mx = mx_out;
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
    for (int k = 0; k < 4; ++k) {
      if (lo[k] < mn) mn = lo[k];
      if (hi[k] > mx) mx = hi[k];
    }
  }
#endif
  for (; i < n; ++i) fold_sample(x[i], mn, mx);
  mn_out = mn;
  mx_out = mx;
}

void append_to_blocks(const float* samples, uint64_t lo, uint64_t hi, PeakBlocks& blocks) {
  for (uint64_t at = lo; at < hi;) {
    const uint64_t end = std::min(hi, (at / kPeakBlock + 1) * kPeakBlock);
    if (at % kPeakBlock == 0) blocks.push_back({kInf, -kInf});
    ColumnPeak& e = blocks[at / kPeakBlock];
    fold_samples(std::span<const float>(samples + (at - lo), end - at), e.min, e.max);
    at = end;
  }
}

}  // namespace korvane
