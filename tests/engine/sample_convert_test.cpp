/*
 * Checks DeviceSample conversions between float samples and device formats: limiting, the unsigned
 * offset of 32768, NaN as silence, and the exact values at full scale.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/sample_convert.h"

namespace korvane {
namespace {

// Out-of-range input clips at the format's limits, and NaN becomes the zero point. 0.5 maps to
// 16384, which is 49152 once the unsigned offset is added.
TEST(DeviceSample, OutputValues) {
  struct Case {
    float x;
    int16_t i16;
    uint16_t u16;
    int32_t i32;
  } cases[] = {
      {1.0f, 32767, 65535, 2147483647},
      {-1.0f, -32768, 0, INT32_MIN},
      {0.5f, 16384, 49152, 1073741824},
      {0.0f, 0, 32768, 0},
      {2.0f, 32767, 65535, 2147483647},
      {-0.99999f, -32767, 1, -2147462144},
      {std::numeric_limits<float>::quiet_NaN(), 0, 32768, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(DeviceSample<int16_t>::from_float(c.x), c.i16);
    EXPECT_EQ(DeviceSample<uint16_t>::from_float(c.x), c.u16);
    EXPECT_EQ(DeviceSample<int32_t>::from_float(c.x), c.i32);
  }
  EXPECT_EQ(DeviceSample<double>::from_float(0.25f), 0.25);
}

// Input divides by 32768, so the top code 0xFFFF reaches only 32767/32768, never +1.
TEST(DeviceSample, InputValues) {
  EXPECT_EQ(DeviceSample<uint16_t>::to_float(0x8000), 0.0f);
  EXPECT_EQ(DeviceSample<uint16_t>::to_float(0x0000), -1.0f);
  EXPECT_EQ(DeviceSample<uint16_t>::to_float(0xFFFF), 32767.0f / 32768.0f);
  EXPECT_EQ(DeviceSample<int32_t>::to_float(INT32_MIN), -1.0f);
  EXPECT_EQ(DeviceSample<int16_t>::to_float(-32768), -1.0f);
  EXPECT_EQ(DeviceSample<double>::to_float(0.1), 0.1f);
}

}  // namespace
}  // namespace korvane
