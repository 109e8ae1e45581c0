#pragma once
// Sign changes and mean power of a run of samples: the crude pitch and
// brightness measures that marker naming and pitch regions share, and the
// test the zero-cross check moves markers by.
#include <cstdint>

namespace korvane {

// A change lies between two neighbours when exactly one of them is <= 0.
inline bool is_sign_change(float a, float b) { return (a <= 0.0f) != (b <= 0.0f); }

// Sign changes over the n - 1 neighbouring pairs of x[0 .. n).
inline uint64_t count_sign_changes(const float* x, uint64_t n) {
  uint64_t changes = 0;
  for (uint64_t i = 1; i < n; ++i) changes += is_sign_change(x[i - 1], x[i]);
  return changes;
}

// Mean of the squares of x[0 .. n); 0 for no samples.
inline float mean_square(const float* x, uint64_t n) {
  if (n == 0) return 0.0f;
  float sum = 0.0f;
  for (uint64_t i = 0; i < n; ++i) sum += x[i] * x[i];
  return sum / static_cast<float>(n);
}

// Crossing rate in Hz of a window of w samples with the given sign changes:
// half a cycle per change.
inline float crossing_rate(uint64_t changes, uint32_t rate, uint64_t w) {
  return static_cast<float>(changes) * static_cast<float>(rate) / (2.0f * static_cast<float>(w));
}

}  // namespace korvane
