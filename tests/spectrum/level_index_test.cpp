#include "spectrum/level_index.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace korvane {
namespace {

TEST(LevelIndex, KnownLevels) {
  // 0 dB reaches the top; −6.02 dB is (120 − 6.02) / 120 × 1023 = 971.6.
  EXPECT_EQ(level_index_direct(1.0f, 0.0f), 1023u);
  EXPECT_EQ(level_index_direct(0.5f, 0.0f), 971u);
  EXPECT_EQ(level_index_direct(0.5f, 6.0f), 1022u);
  EXPECT_EQ(level_index_direct(1e-6f, 0.0f), 0u);
  EXPECT_EQ(level_index_direct(0.0f, 0.0f), 0u);
  EXPECT_EQ(level_index_direct(std::numeric_limits<float>::quiet_NaN(), 0.0f), 0u);
  EXPECT_EQ(level_index_direct(std::numeric_limits<float>::infinity(), 0.0f), 1023u);
}

TEST(LevelIndex, TableEqualsTheFormula) {
  // Every 1021st float from 1e-10 to 10 (levels 0 .. 1 lie inside), and the
  // floats either side of every start.
  for (bool enhanced : {false, true}) {
    const float gain = enhanced ? 6.0f : 0.0f;
    const LevelIndex& t = level_index_table(enhanced);
    for (uint32_t b = std::bit_cast<uint32_t>(1e-10f); b < std::bit_cast<uint32_t>(10.0f); b += 1021) {
      const float v = std::bit_cast<float>(b);
      ASSERT_EQ(t(v), level_index_direct(v, gain)) << v << " at gain " << gain;
    }
    for (size_t i = 1; i < 1024; ++i) {
      const float s = t.start(i);
      for (float v : {std::nextafter(s, 0.0f), s, std::nextafter(s, 1e9f)}) {
        ASSERT_EQ(t(v), level_index_direct(v, gain)) << v << " at gain " << gain;
      }
    }
    EXPECT_EQ(t(std::numeric_limits<float>::quiet_NaN()), 0u);
    EXPECT_EQ(t(-1.0f), 0u);
    EXPECT_EQ(t(std::numeric_limits<float>::infinity()), 1023u);
  }
}

TEST(LevelIndex, SquareTableEqualsTheRootedMagnitude) {
  // As the spectrogram works a magnitude out: root in double, rounded to
  // float, times the window's scale (4 / N for a periodic Hann window).
  for (float scale : {4.0f / 256, 4.0f / 2048, 4.0f / 16384}) {
    const LevelIndex& t = level_index_table(false);
    const SquareLevelIndex& sq = square_level_index_table(false, scale);
    for (double s = 1e-14; s < 1e12; s *= 1.0007) {
      const float v = static_cast<float>(std::sqrt(s)) * scale;
      ASSERT_EQ(sq(s), t(v)) << s << " at scale " << scale;
    }
    EXPECT_EQ(sq(0.0), 0u);
    EXPECT_EQ(sq(std::numeric_limits<double>::infinity()), 1023u);
  }
}

}  // namespace
}  // namespace korvane
