/*
 * Encodes float channels into WAV files written through an AtomicFile. write_frames_uncommitted
 * checks the format, opens the file, writes a header whose sizes are already final, then encodes
 * the frames block by block with encode_frames into one reused buffer. The public functions differ
 * only in which frames they take, how temporaries are named and how the file is committed:
 * replaced, committed only as a new file, or left for the caller.
 */
#include "io/wav_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "io/atomic_file.h"
#include "io/wav_format.h"

namespace korvane {

namespace {

// Size of one encoded block; with stereo 24-bit audio (6-byte frames) a block holds 65536 / 6 =
// 10922 frames, 65532 bytes.
constexpr std::size_t kWriteBuffer = 64 * 1024;

// Interleaves frames [first, first + count) into out as little-endian samples.
void encode_frames(const ChannelBuffers& channels, uint64_t first, std::size_t count, const WavFormat& f,
                   uint8_t* out) {
  const std::size_t n_ch = channels.size();
  const std::size_t bps = f.bytes_per_sample();
  // Only integer forms use the scale; float samples are copied as they are.
  const float scale = f.is_float ? 1.0f : wav_int_scale(f.bits);
  for (std::size_t c = 0; c < n_ch; ++c) {
    const std::vector<float>& ch = channels[c];
    // Channels shorter than channel 0 read as silence past their end.
    std::size_t have = ch.size() > first ? static_cast<std::size_t>(std::min<uint64_t>(ch.size() - first, count)) : 0;
    const float* src = have ? ch.data() + first : nullptr;
    // Channel c sits at byte c × bps of every frame, and the next frame is n_ch × bps further on:
    // for stereo 16-bit, channel 1 starts at byte 2 and steps by 4.
    uint8_t* dst = out + c * bps;
    const std::size_t stride = n_ch * bps;
    for (std::size_t i = 0; i < count; ++i, dst += stride) {
      float x = i < have ? src[i] : 0.0f;
      if (f.is_float) {
        // Float samples keep any finite value, beyond full scale too; a
        // file holds no NaN or infinity, which other programs play as noise.
        if (!std::isfinite(x)) x = std::isnan(x) ? 0.0f : std::copysign(1.0f, x);
        std::memcpy(dst, &x, 4);
        continue;
      }
      // Only the low two bytes are stored, little-endian, or three when bps is 3.
      uint32_t v = static_cast<uint32_t>(wav_int_sample(x, scale));
      dst[0] = static_cast<uint8_t>(v);
      dst[1] = static_cast<uint8_t>(v >> 8);
      if (bps == 3) dst[2] = static_cast<uint8_t>(v >> 16);
    }
  }
}

// Frames [first, first + frames) of the channels, written into `file`.
std::optional<std::string> write_frames_uncommitted(AtomicFile& file, const std::string& path,
                                                    std::string_view temp_prefix, uint32_t rate,
                                                    const ChannelBuffers& channels, uint64_t first, uint64_t frames,
                                                    uint16_t bits, bool is_float) {
  WavFormat f{channels.size(), rate, bits, is_float};
  // Checked before the file is opened, so a refused format returns before any file is opened.
  if (auto problem = wav_write_problem(f, frames)) return problem;
  const std::size_t frame_bytes = f.channels * f.bytes_per_sample();
  const uint32_t data_bytes = static_cast<uint32_t>(frames * frame_bytes);

  // Every error return from here on leaves the file uncommitted, so the caller's commit is never
  // reached.
  if (auto err = file.open(path, temp_prefix)) return err;
  // The sizes are known up front, so the header is final from the start.
  if (auto err = file.write(wav_header(f, data_bytes).data(), f.header_size())) return err;

  // At least one frame per block, even when a frame is wider than the buffer.
  const std::size_t frames_per_block = std::max<std::size_t>(1, kWriteBuffer / frame_bytes);
  std::vector<uint8_t> buffer(frames_per_block * frame_bytes);
  for (uint64_t done = 0; done < frames;) {
    // The last block takes only the frames that remain.
    std::size_t count = static_cast<std::size_t>(std::min<uint64_t>(frames_per_block, frames - done));
    encode_frames(channels, first + done, count, f, buffer.data());
    if (auto err = file.write(buffer.data(), count * frame_bytes)) return err;
    done += count;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> write_wav_uncommitted(AtomicFile& file, const std::string& path,
                                                 std::string_view temp_prefix, uint32_t rate,
                                                 const ChannelBuffers& channels, uint16_t bits, bool is_float) {
  // No channels gives 0 frames, and the format check then decides.
  const uint64_t frames = channels.empty() ? 0 : channels[0].size();
  return write_frames_uncommitted(file, path, temp_prefix, rate, channels, 0, frames, bits, is_float);
}

std::optional<std::string> write_wav_range(const std::string& path, uint32_t rate, const ChannelBuffers& channels,
                                           uint64_t start, uint64_t end, uint16_t bits, bool is_float) {
  const uint64_t length = channels.empty() ? 0 : channels[0].size();
  // The range is clamped to channel 0: with length 1000, start 200 and end 1500 gives 800 frames
  // from 200; a start past the end, or an end before the start, gives 0 frames.
  const uint64_t first = std::min(start, length);
  AtomicFile file;
  if (auto err = write_frames_uncommitted(file, path, kTempPrefix, rate, channels, first,
                                          std::max(first, std::min(end, length)) - first, bits, is_float))
    return err;
  return file.commit();
}

std::optional<std::string> write_wav(const std::string& path, uint32_t rate, const ChannelBuffers& channels,
                                     uint16_t bits, bool is_float) {
  // Destroyed without a commit on any error return.
  AtomicFile file;
  // Marked as this file's, so that the next save of it clears what a killed
  // one left.
  if (auto err = write_wav_uncommitted(file, path, marked_temp_prefix(kTempPrefix, path), rate, channels, bits,
                                       is_float))
    return err;
  return file.commit();
}

std::optional<std::string> write_new_wav(const std::string& path, uint32_t rate, const ChannelBuffers& channels,
                                         uint16_t bits, bool is_float, bool& existed) {
  // Cleared first, so it holds false on every failure that is not an existing file.
  existed = false;
  AtomicFile file;
  if (auto err = write_wav_uncommitted(file, path, kTempPrefix, rate, channels, bits, is_float)) return err;
  return file.commit_new(existed);
}

}  // namespace korvane
