#pragma once
// Conversions from 64-bit floats to whole sample positions. Every one of them
// saturates: negative values and NaN give 0 (or the lowest value), values past
// the range give the largest value. Plain casts would be undefined there.
#include <cmath>
#include <cstdint>
#include <limits>

namespace korvane {

// Truncates toward zero.
inline uint64_t trunc_to_u64(double x) {
  if (!(x > 0.0)) return 0;  // also NaN
  if (x >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(x);
}

// Nearest whole number, halves away from zero.
inline uint64_t round_to_u64(double x) { return trunc_to_u64(std::round(x)); }

inline int64_t trunc_to_i64(double x) {
  if (std::isnan(x)) return 0;
  if (x <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  if (x >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(x);
}

inline int64_t round_to_i64(double x) { return trunc_to_i64(std::round(x)); }

}  // namespace korvane
