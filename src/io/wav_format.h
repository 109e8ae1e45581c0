#pragma once
// The WAV layout Korvane writes, and the sample conversions shared by the
// reader and the writer. Pure functions, no I/O.
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

// Header sizes: the plain form serves at most 2 channels of at most 16 bits,
// every other file gets the WAVE_FORMAT_EXTENSIBLE form.
inline constexpr std::size_t kWavPlainHeaderSize = 44;
inline constexpr std::size_t kWavExtensibleHeaderSize = 68;

inline constexpr uint16_t kWavTagPcm = 1;
inline constexpr uint16_t kWavTagFloat = 3;
inline constexpr uint16_t kWavTagExtensible = 0xFFFE;

// KSDATAFORMAT_SUBTYPE_PCM and _IEEE_FLOAT in their byte order on disk.
inline constexpr std::array<uint8_t, 16> kWavSubtypePcm = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                           0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
inline constexpr std::array<uint8_t, 16> kWavSubtypeFloat = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                             0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

struct WavFormat {
  uint64_t channels = 0;  // wider than the file's field so that too many can be refused
  uint32_t rate = 0;
  uint16_t bits = 16;
  bool is_float = false;

  uint32_t bytes_per_sample() const { return (bits + 7u) / 8u; }
  bool extensible() const { return channels > 2 || bits > 16; }
  std::size_t header_size() const { return extensible() ? kWavExtensibleHeaderSize : kWavPlainHeaderSize; }
};

// Why these frames cannot become a WAV file, or nothing when they can: no
// channels, a rate of 0, a sample form other than 16/24-bit integer or
// 32-bit float, more channels or a higher byte rate than the header holds,
// or data whose sizes would not fit the 32-bit size fields (4 GiB).
std::optional<std::string> wav_write_problem(const WavFormat& format, uint64_t frames);

// The header for data_bytes of samples; the format must have passed
// wav_write_problem.
std::vector<uint8_t> wav_header(const WavFormat& format, uint32_t data_bytes);

// The scale of integer samples of the given bits: 2^(bits−1), the same
// power of two the reader divides by, so that a sample read and written
// back is the sample it was.
inline float wav_int_scale(uint16_t bits) { return static_cast<float>(int64_t{1} << (bits - 1)); }

// An integer sample from a float, `scale` from wav_int_scale: clamped to
// ±1, scaled in 32-bit float, rounded with halves away from zero and
// saturated at the format's largest value, scale − 1; NaN gives 0. So 1.0
// becomes 32767 and −1.0 becomes −32768 at 16 bits.
inline int32_t wav_int_sample(float x, float scale) {
  float s = x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
  float v = s * scale;
  if (std::isnan(v)) return 0;
  // |v| <= 2^31 and v + 0.5 is exact in double, so this is round-half-away.
  double d = static_cast<double>(v);
  double r = d < 0.0 ? d - 0.5 : d + 0.5;
  const double largest = static_cast<double>(scale) - 1.0;
  return static_cast<int32_t>(r > largest ? largest : r);
}

}  // namespace korvane
