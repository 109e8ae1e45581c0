#pragma once
// The palette index of a band's value: the level
//   clamp((20 log10(v + 1e-9) + gain_db + 120) / 120, 0, 1)
// times 1023, truncated; a NaN level counts as 0. Worked out per pixel this
// is a logarithm each; the table gives the same index from the value's bits
// and the values at which each index begins.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane {

// The index by the formula itself.
size_t level_index_direct(float v, float gain_db);

class LevelIndex {
 public:
  explicit LevelIndex(float gain_db);

  // Equals level_index_direct(v, gain_db) for every v.
  size_t operator()(float v) const {
    if (!(v >= starts_[1])) return 0;  // also NaN
    if (v >= starts_[1023]) return 1023;
    // A bucket holds at most one start, and i < 1023 here.
    const size_t i = buckets_[(bits(v) >> kBucketShift) - first_bucket_];
    return i + (v >= starts_[i + 1] ? 1 : 0);
  }

  // The least value that reaches index i (1 ..= 1023).
  float start(size_t i) const { return starts_[i]; }

 private:
  // A bucket is 1/256 of an octave (0.02 dB), an index 0.12 dB.
  static constexpr uint32_t kBucketShift = 15;
  static uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }

  std::array<float, 1024> starts_{};  // the least value that reaches each index
  uint32_t first_bucket_ = 0;
  std::vector<uint16_t> buckets_;  // the index at each bucket's lowest value
};

// The same index for the magnitude sqrt(square) × scale, rounded to float
// as the spectrogram rounds it, read straight from the square: the largest
// of a row's bins needs no root then.
class SquareLevelIndex {
 public:
  SquareLevelIndex(const LevelIndex& levels, float scale);

  size_t operator()(double square) const {
    if (!(square >= starts_[1])) return 0;
    if (square >= starts_[1023]) return 1023;
    const size_t i = buckets_[(bits(square) >> kBucketShift) - first_bucket_];
    return i + (square >= starts_[i + 1] ? 1 : 0);
  }

 private:
  // 1/256 of an octave of the square: 1/512 of the magnitude's.
  static constexpr uint32_t kBucketShift = 44;
  static uint64_t bits(double v) { return std::bit_cast<uint64_t>(v); }

  std::array<double, 1024> starts_{};
  uint64_t first_bucket_ = 0;
  std::vector<uint16_t> buckets_;
};

// The tables for the two gains the spectrogram uses (0 dB, and 6 dB with
// `enhanced`), made once for the process.
const LevelIndex& level_index_table(bool enhanced);
// The square's table for one of those gains and a scale, made once for each
// pair the process meets (a scale per transform size).
const SquareLevelIndex& square_level_index_table(bool enhanced, float scale);

}  // namespace korvane
