#include "bpm/fast_log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvane {
namespace {

// Distance in units in the last place between two finite floats of one sign.
int64_t ulps(float a, float b) {
  return std::abs(int64_t(std::bit_cast<int32_t>(a)) - int64_t(std::bit_cast<int32_t>(b)));
}

TEST(LogNormalPositive, CloseToStdLogOverTheWholeRange) {
  int64_t worst = 0;
  // Every 97th float from the smallest normal up to the largest.
  for (uint32_t bits = 0x00800000u; bits < 0x7f800000u; bits += 97) {
    const float x = std::bit_cast<float>(bits);
    const float want = std::log(x);
    const float got = log_normal_positive(x);
    if (want == 0.0f) {
      EXPECT_EQ(got, 0.0f);
      continue;
    }
    worst = std::max(worst, ulps(got, want));
  }
  EXPECT_LE(worst, 2);
}

TEST(LogNormalPositive, ExactPoints) {
  EXPECT_EQ(log_normal_positive(1.0f), 0.0f);
  EXPECT_FLOAT_EQ(log_normal_positive(2.0f), std::log(2.0f));
  EXPECT_FLOAT_EQ(log_normal_positive(std::numeric_limits<float>::max()), std::log(std::numeric_limits<float>::max()));
}

}  // namespace
}  // namespace korvane
