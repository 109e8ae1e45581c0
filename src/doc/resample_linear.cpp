// Linear resampling. The read position of output i is i / x, correctly
// rounded, and every output must equal that formula bit for bit. Dividing is
// the costly part, so on processors with AVX2 and FMA the position is found
// by multiplying with 1 / x, refined once and checked exactly (the residual
// i - q * x is exact with FMA); only the rare position that fails the check
// is divided. The samples of four outputs are read with two loads.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "doc/buffer_ops.h"
#include "doc/grow_fill.h"
#include "doc/numeric.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KORVANE_AVX2_RESAMPLE 1
#endif

namespace korvane {

namespace {

constexpr int kBlock = 512;

// One output read at position p, straight from the formula.
float interpolate(const float* in, uint64_t n, double p) {
  const uint64_t k = trunc_to_u64(p);
  float a = 0.0f, b = 0.0f;
  if (k < n) {
    a = in[k];
    b = k + 1 < n ? in[k + 1] : a;
  }
  const float frac = static_cast<float>(p - static_cast<double>(k));
  return (b - a) * frac + a;
}

void block_by_division(const float* in, uint64_t n, float* block, uint64_t i0, int count, double x) {
  const double base = static_cast<double>(i0);  // exact: indices stay far below 2^53
  for (int j = 0; j < count; ++j) block[j] = interpolate(in, n, (base + static_cast<double>(j)) / x);
}

#ifdef KORVANE_AVX2_RESAMPLE

bool has_avx2_fma() {
  static const bool yes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return yes;
}

// A whole block whose positions lie in one binade above a power of two
// (their ulp is one constant), at least 9 samples before the end of an input
// shorter than 2^31 samples (so that indices fit 32 bits), with x >= 0.5.
//
// p is d / x correctly rounded exactly when the exact residual d - p * x is
// under half an ulp of p times x (half_ulp_x); the neighbours of p on either
// side are one ulp away, as no p of the block is a power of two.
__attribute__((target("avx2,fma"))) void block_by_fma(const float* in, float* block, uint64_t i0, double x, double inv,
                                                      double half_ulp_x) {
  const double base = static_cast<double>(i0);
  const __m256d vx = _mm256_set1_pd(x);
  const __m256d vinv = _mm256_set1_pd(inv);
  const __m256d limit = _mm256_set1_pd(half_ulp_x);
  const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
  const __m256d four = _mm256_set1_pd(4.0);
  __m256d d = _mm256_add_pd(_mm256_set1_pd(base), _mm256_set_pd(3.0, 2.0, 1.0, 0.0));
  for (int j = 0; j < kBlock; j += 4, d = _mm256_add_pd(d, four)) {
    const __m256d q = _mm256_mul_pd(d, vinv);
    __m256d p = _mm256_fmadd_pd(_mm256_fnmadd_pd(q, vx, d), vinv, q);
    const __m256d r = _mm256_fnmadd_pd(p, vx, d);
    const int inexact = _mm256_movemask_pd(_mm256_cmp_pd(_mm256_and_pd(r, magnitude), limit, _CMP_NLT_UQ));
    if (inexact) {
      alignas(32) double lanes[4];
      _mm256_store_pd(lanes, p);
      for (int lane = 0; lane < 4; ++lane)
        if (inexact & (1 << lane)) lanes[lane] = (base + static_cast<double>(j + lane)) / x;
      p = _mm256_load_pd(lanes);
    }
    // With x >= 0.5 four neighbouring outputs are at most 6 + (rounding)
    // apart, so their k differ by at most 7: the samples k and k + 1 of all
    // four lie in the 9 from k0 on. Two loads and permutes instead of
    // gathers, which are slow.
    const __m128i k = _mm256_cvttpd_epi32(p);
    const int k0 = _mm_cvtsi128_si32(k);
    const __m256i idx = _mm256_castsi128_si256(_mm_sub_epi32(k, _mm_set1_epi32(k0)));
    const __m128 frac = _mm256_cvtpd_ps(_mm256_sub_pd(p, _mm256_cvtepi32_pd(k)));
    const __m128 a = _mm256_castps256_ps128(_mm256_permutevar8x32_ps(_mm256_loadu_ps(in + k0), idx));
    const __m128 b = _mm256_castps256_ps128(_mm256_permutevar8x32_ps(_mm256_loadu_ps(in + k0 + 1), idx));
    _mm_storeu_ps(block + j, _mm_add_ps(_mm_mul_ps(_mm_sub_ps(b, a), frac), a));
  }
}

// Takes the block when it meets block_by_fma's conditions.
bool try_block_by_fma(const float* in, uint64_t n, float* block, uint64_t i0, int count, double x, double inv) {
  if (count != kBlock || i0 == 0) return false;
  // Positions only grow, so the first and last bound the whole block.
  const double first = static_cast<double>(i0) / x;
  const double last = static_cast<double>(i0 + kBlock - 1) / x;
  const int e = std::ilogb(first);
  if (!(last + 9.0 < static_cast<double>(n)) || std::ilogb(last) != e || first == std::ldexp(1.0, e)) return false;
  block_by_fma(in, block, i0, x, inv, std::ldexp(x, e - 53));
  return true;
}

#endif

// Output samples [from, to) into dst[0, to - from), a block of kBlock at a
// time from `from` (a whole number of blocks from output 0), so that every
// block, and with it every value, is the same however the output is split.
void resample_range(const float* in, uint64_t n, double x, float* dst, uint64_t from, uint64_t to) {
#ifdef KORVANE_AVX2_RESAMPLE
  // Below 2^500 the residuals and ulps of the check stay exact.
  const bool fast = has_avx2_fma() && x >= 0.5 && x <= 0x1p500 && n < (uint64_t{1} << 31);
  const double inv = 1.0 / x;
#endif
  for (uint64_t i0 = from; i0 < to; i0 += kBlock) {
    const int count = static_cast<int>(std::min<uint64_t>(kBlock, to - i0));
#ifdef KORVANE_AVX2_RESAMPLE
    bool done = false;
    if (fast) done = try_block_by_fma(in, n, dst + (i0 - from), i0, count, x, inv);
    if (!done)
#endif
      block_by_division(in, n, dst + (i0 - from), i0, count, x);
  }
}

// The output length for ratio x; 0 when x is not finite (no output
// length), NaN or negative (through the conversion).
uint64_t resampled_length(uint64_t n, double x) {
  return std::isfinite(x) ? round_to_u64(static_cast<double>(n) * x) : 0;
}

}  // namespace

std::vector<float> resample_linear(const std::vector<float>& samples, double x) {
  const uint64_t out_len = resampled_length(samples.size(), x);
  // Built a block at a time and appended in one copy, so that new memory is
  // never zero-filled first. Long audio on a pool goes through
  // resample_channels_into.
  std::vector<float> out;
  out.reserve(out_len);
  alignas(32) float block[kBlock];
  for (uint64_t i0 = 0; i0 < out_len; i0 += kBlock) {
    const uint64_t count = std::min<uint64_t>(kBlock, out_len - i0);
    resample_range(samples.data(), samples.size(), x, block, i0, i0 + count);
    out.insert(out.end(), block, block + count);
  }
  return out;
}

void resample_channels_into(const ChannelBuffers& in, double x, ChannelBuffers& out, ThreadPool* pool) {
  GrowFill job;
  out.resize(in.size());
  for (std::size_t c = 0; c < in.size(); ++c) job.lengths.push_back(resampled_length(in[c].size(), x));
  // Whole blocks a range, so the values are the same however they fall.
  job.range = uint64_t{64} * kBlock;
  job.fill = [&](uint64_t lo, uint64_t hi, const std::vector<float*>& into) {
    for (std::size_t c = 0; c < in.size(); ++c) {
      const uint64_t end = std::min(hi, job.lengths[c]);
      if (lo < end) resample_range(in[c].data(), in[c].size(), x, into[c] + lo, lo, end);
    }
  };
  grow_and_fill(out, job, pool);
}

}  // namespace korvane
