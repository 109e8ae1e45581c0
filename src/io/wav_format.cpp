/*
 * Checks a WAV format against the widths of the header's fields and builds the header bytes in
 * little-endian order. wav_write_problem must pass before wav_header is called, because the header
 * narrows the channel count, byte rate and block align to their field widths without checking
 * them.
 */
#include "io/wav_format.h"

#include <fmt/format.h>

#include <limits>

namespace korvane {

namespace {

void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_tag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

uint32_t byte_rate(const WavFormat& f) {
  // Computed in 64 bits; the narrowing holds because wav_write_problem has refused any byte rate
  // above 32 bits.
  return static_cast<uint32_t>(uint64_t{f.rate} * f.bytes_per_sample() * f.channels);
}

}  // namespace

std::optional<std::string> wav_write_problem(const WavFormat& f, uint64_t frames) {
  if (f.channels == 0) return "A WAV file needs at least one channel";
  if (f.rate == 0) return "A WAV file needs a sample rate above 0";
  bool known = (!f.is_float && (f.bits == 16 || f.bits == 24)) || (f.is_float && f.bits == 32);
  if (!known) {
    return fmt::format("WAV files are written with 16 or 24-bit integer or 32-bit float samples, not {}-bit {}",
                       f.bits, f.is_float ? "float" : "integer");
  }
  if (f.channels > std::numeric_limits<uint16_t>::max()) {
    return fmt::format("A WAV file holds at most 65535 channels, not {}", f.channels);
  }
  // Block align is 16 bits wide and the byte rate 32 bits wide.
  uint64_t block = f.channels * f.bytes_per_sample();
  // For example, 2 channels of 24-bit samples give a block of 6 bytes and, at 48000 Hz, a byte
  // rate of 288000.
  if (block > std::numeric_limits<uint16_t>::max() || uint64_t{f.rate} * block > std::numeric_limits<uint32_t>::max()) {
    return fmt::format("A WAV file cannot hold {} channels at {} Hz", f.channels, f.rate);
  }
  // Both size fields must hold their value; the RIFF size adds the header.
  uint64_t limit = std::numeric_limits<uint32_t>::max() - (f.header_size() - 8);
  if (frames > limit / block) {
    return fmt::format(
        "The audio is too long for a WAV file: {} frames need more than the format's limit of 4 GiB ({} bytes) of "
        "sample data",
        frames, limit);
  }
  return std::nullopt;
}

std::vector<uint8_t> wav_header(const WavFormat& f, uint32_t data_bytes) {
  std::vector<uint8_t> h;
  h.reserve(f.header_size());
  uint32_t bps = f.bytes_per_sample();
  uint16_t channels = static_cast<uint16_t>(f.channels);
  uint32_t rate_bytes = byte_rate(f);
  uint16_t block = static_cast<uint16_t>(rate_bytes / f.rate);
  put_tag(h, "RIFF");
  put32(h, data_bytes + static_cast<uint32_t>(f.header_size() - 8));
  put_tag(h, "WAVE");
  put_tag(h, "fmt ");
  if (!f.extensible()) {
    put32(h, 16);
    // The plain form only ever serves integer samples of at most 16 bits, since 32-bit float makes
    // the format extensible, so its tag is always PCM.
    put16(h, kWavTagPcm);
    put16(h, channels);
    put32(h, f.rate);
    put32(h, rate_bytes);
    put16(h, block);
    put16(h, f.bits);
  } else {
    put32(h, 40);
    put16(h, kWavTagExtensible);
    put16(h, channels);
    put32(h, f.rate);
    put32(h, rate_bytes);
    put16(h, block);
    put16(h, static_cast<uint16_t>(8 * bps));
    put16(h, 22);
    put16(h, f.bits);
    // One low bit of the channel mask per channel, up to 18: 6 channels give 0x3F, and channels
    // beyond 18 get no bit.
    uint64_t mask_bits = f.channels < 18 ? f.channels : 18;
    put32(h, static_cast<uint32_t>((uint64_t{1} << mask_bits) - 1));
    const auto& guid = f.is_float ? kWavSubtypeFloat : kWavSubtypePcm;
    h.insert(h.end(), guid.begin(), guid.end());
  }
  put_tag(h, "data");
  put32(h, data_bytes);
  return h;
}

}  // namespace korvane
