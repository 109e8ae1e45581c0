#pragma once
// Conversions between the engine's 32-bit float samples (full scale ±1) and
// the device sample formats the callbacks serve.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace korvane {

// A sample as it may leave for an output: within full scale, and NaN as
// silence, so that no other program receives a value that is not finite.
// The test for NaN compiles to a compare and a mask, no branch.
inline float unit_sample(float v) noexcept { return std::clamp(v == v ? v : 0.0f, -1.0f, 1.0f); }

template <class S>
struct DeviceSample;

template <>
struct DeviceSample<double> {
  static constexpr double silence = 0.0;
  static double from_float(float x) { return x; }
  static float to_float(double s) { return static_cast<float>(s); }
};

template <>
struct DeviceSample<float> {
  static constexpr float silence = 0.0f;
  static float from_float(float x) { return x; }
  static float to_float(float s) { return s; }
};

template <>
struct DeviceSample<int32_t> {
  static constexpr int32_t silence = 0;
  static int32_t from_float(float x) {
    const double v = static_cast<double>(x) * 2147483648.0;
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
  }
  static float to_float(int32_t s) { return static_cast<float>(s) * (1.0f / 2147483648.0f); }
};

template <>
struct DeviceSample<int16_t> {
  static constexpr int16_t silence = 0;
  static int16_t from_float(float x) {
    const float v = x * 32768.0f;
    if (std::isnan(v)) return 0;
    if (v >= 32767.0f) return 32767;
    if (v <= -32768.0f) return -32768;
    return static_cast<int16_t>(v);  // toward zero
  }
  static float to_float(int16_t s) { return static_cast<float>(s) * (1.0f / 32768.0f); }
};

// Unsigned 16-bit is signed 16-bit with the top bit flipped.
template <>
struct DeviceSample<uint16_t> {
  static constexpr uint16_t silence = 32768;
  static uint16_t from_float(float x) {
    return static_cast<uint16_t>(static_cast<uint16_t>(DeviceSample<int16_t>::from_float(x)) ^ 0x8000u);
  }
  static float to_float(uint16_t s) {
    return DeviceSample<int16_t>::to_float(static_cast<int16_t>(static_cast<uint16_t>(s ^ 0x8000u)));
  }
};

}  // namespace korvane
