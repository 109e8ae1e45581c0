// The meter's scale from decibels to a share of its height, its inverse for
// dragging the gain line, and the gain as the tooltip writes it.
#include "ui/level_meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvane {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(MeterScale, DecibelsToShareOfTheHeight) {
  struct Case {
    float db, fraction;
  };
  for (Case c : {Case{0, 0.22f}, Case{6, 0}, Case{40, 0}, Case{kInf, 0}, Case{3, 0.11f}, Case{-34, 0.6025f},
                 Case{-67.9f, 0.98387f}, Case{-68, 1}, Case{-200, 1}, Case{-kInf, 1}, Case{std::nanf(""), 1}}) {
    SCOPED_TRACE(c.db);
    EXPECT_NEAR(meter_fraction(c.db), c.fraction, 1e-5f);
  }
  EXPECT_LT(meter_fraction(-67.9f), 0.985f);  // just above the bottom zone
}

TEST(MeterScale, ShareOfTheHeightToGain) {
  struct Case {
    float fraction, db;
  };
  for (Case c : {Case{-1, 6}, Case{0, 6}, Case{0.11f, 3}, Case{0.22f, 0}, Case{0.6025f, -34}, Case{0.985f, -kInf},
                 Case{2, -kInf}}) {
    SCOPED_TRACE(c.fraction);
    if (std::isinf(c.db))
      EXPECT_EQ(meter_gain_at(c.fraction), c.db);
    else
      EXPECT_NEAR(meter_gain_at(c.fraction), c.db, 1e-4f);
  }
  // Within 0.6 dB of 0 the gain is exactly 0; just outside it is not.
  const float per_db = 0.765f / 68.0f;
  EXPECT_EQ(meter_gain_at(0.22f + 0.59f * per_db), 0.0f);
  EXPECT_EQ(meter_gain_at(0.22f - 0.59f * 0.22f / 6.0f), 0.0f);
  EXPECT_NEAR(meter_gain_at(0.22f + 0.61f * per_db), -0.61f, 1e-4f);
}

TEST(MeterScale, GainText) {
  EXPECT_EQ(gain_text(0), "0 dB");
  EXPECT_EQ(gain_text(-0.049f), "0 dB");
  EXPECT_EQ(gain_text(3), "+3.0 dB");
  EXPECT_EQ(gain_text(-12.5f), "-12.5 dB");
  EXPECT_EQ(gain_text(-kInf), "-inf dB");
  EXPECT_EQ(gain_text(std::nanf("")), "-inf dB");
}

}  // namespace
}  // namespace korvane
