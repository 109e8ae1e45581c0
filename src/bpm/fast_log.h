#pragma once
// Natural logarithm of a finite, positive, normal float, within about one
// unit in the last place of std::log. Plain arithmetic on the bits, so that
// loops over whole spectra vectorise (the library call does not).
#include <bit>
#include <cstdint>

namespace korvane {

inline float log_normal_positive(float x) {
  constexpr float kLn2Hi = 6.9313812256e-01f, kLn2Lo = 9.0580006145e-06f;
  constexpr float kLg1 = 0.66666662693f, kLg2 = 0.40000972152f, kLg3 = 0.28498786688f, kLg4 = 0.24279078841f;
  // Split x = 2^k * (1 + f) with 1 + f in [sqrt(1/2), sqrt(2)).
  uint32_t ix = std::bit_cast<uint32_t>(x) + (0x3f800000u - 0x3f3504f3u);
  const float k = static_cast<float>(static_cast<int32_t>(ix >> 23) - 0x7f);
  ix = (ix & 0x007fffffu) + 0x3f3504f3u;
  const float f = std::bit_cast<float>(ix) - 1.0f;
  const float s = f / (2.0f + f);
  const float z = s * s;
  const float w = z * z;
  const float r = z * (kLg1 + w * kLg3) + w * (kLg2 + w * kLg4);
  const float hfsq = 0.5f * f * f;
  return s * (hfsq + r) + k * kLn2Lo - hfsq + f + k * kLn2Hi;
}

}  // namespace korvane
