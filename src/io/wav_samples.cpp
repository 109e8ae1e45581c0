#include "io/wav_samples.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "doc/grow_fill.h"
#include "io/sample_reserve.h"

namespace korvane {

namespace {

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// An integer sample n becomes n × 2^−(bits−1), an exact power of two.
template <WavSampleKind K>
inline float decode_sample(const uint8_t* p) {
  if constexpr (K == WavSampleKind::U8) {
    return static_cast<float>(int{p[0]} - 128) * (1.0f / 128.0f);
  } else if constexpr (K == WavSampleKind::S16) {
    return static_cast<float>(static_cast<int16_t>(le16(p))) * (1.0f / 32768.0f);
  } else if constexpr (K == WavSampleKind::S24 || K == WavSampleKind::S24In32) {
    // The top byte of a 4-byte container is ignored.
    uint32_t u = uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
    return static_cast<float>(static_cast<int32_t>(u << 8) >> 8) * (1.0f / 8388608.0f);
  } else if constexpr (K == WavSampleKind::S32) {
    return static_cast<float>(static_cast<int32_t>(le32(p))) * (1.0f / 2147483648.0f);
  } else {
    float x;
    std::memcpy(&x, p, 4);
    return x;
  }
}

template <WavSampleKind K>
void deinterleave(const uint8_t* p, std::size_t frames, std::size_t sample_bytes, ChannelBuffers& out,
                  std::size_t at) {
  const std::size_t n_ch = out.size();
  const std::size_t stride = n_ch * sample_bytes;
  for (std::size_t c = 0; c < n_ch; ++c) {
    float* dst = out.write(c).data() + at;
    const uint8_t* src = p + c * sample_bytes;
    for (std::size_t i = 0; i < frames; ++i, src += stride) dst[i] = decode_sample<K>(src);
  }
}

}  // namespace

void convert_wav_frames(WavSampleKind kind, const uint8_t* p, std::size_t frames, std::size_t sample_bytes,
                        ChannelBuffers& out, std::size_t at) {
  switch (kind) {
    case WavSampleKind::U8: return deinterleave<WavSampleKind::U8>(p, frames, sample_bytes, out, at);
    case WavSampleKind::S16: return deinterleave<WavSampleKind::S16>(p, frames, sample_bytes, out, at);
    case WavSampleKind::S24: return deinterleave<WavSampleKind::S24>(p, frames, sample_bytes, out, at);
    case WavSampleKind::S24In32: return deinterleave<WavSampleKind::S24In32>(p, frames, sample_bytes, out, at);
    case WavSampleKind::S32: return deinterleave<WavSampleKind::S32>(p, frames, sample_bytes, out, at);
    case WavSampleKind::F32: return deinterleave<WavSampleKind::F32>(p, frames, sample_bytes, out, at);
  }
}

bool read_wav_samples(const WavDataLayout& layout, const WavDataReader& read, ChannelBuffers& out, ThreadPool* pool,
                      std::vector<PeakBlocks>* peaks) {
  const auto frames = static_cast<std::size_t>(layout.frames);
  const std::size_t frame_bytes = layout.frame_bytes();
  const std::size_t per_read = std::max<std::size_t>(1, kWavReadBlock / frame_bytes);
  const unsigned parts = parts_for(pool);

  out.assign(layout.channels, {});
  for (std::size_t c = 0; c < out.size(); ++c) reserve_samples(out.write(c), frames);
  if (peaks) peaks->assign(layout.channels, empty_peak_blocks(frames));

  // Reads and converts frames [lo, hi); `grow` sizes the channels for each
  // block just before it is written, where they are not sized already.
  std::atomic<bool> failed{false};
  auto convert_range = [&](std::size_t lo, std::size_t hi, bool grow) {
    std::vector<uint8_t> scratch(std::min(hi - lo, per_read) * frame_bytes);
    for (std::size_t at = lo; at < hi && !failed.load(std::memory_order_relaxed);) {
      const std::size_t n = std::min(per_read, hi - at);
      const uint8_t* p = read(uint64_t{at} * frame_bytes, n * frame_bytes, scratch.data());
      if (!p) {
        failed = true;
        return;
      }
      if (grow)
        for (std::size_t c = 0; c < out.size(); ++c) out.write(c).resize(at + n);
      convert_wav_frames(layout.kind, p, n, layout.sample_bytes, out, at);
      // The peaks of what was just written, while it is still in the cache.
      if (peaks)
        for (std::size_t c = 0; c < out.size(); ++c) fold_into_blocks(out[c].data() + at, at, at + n, (*peaks)[c]);
      at += n;
    }
  };

  if (parts == 1) {
    // One thread: each block is zeroed by the resize and filled while it is
    // still in the cache.
    convert_range(0, frames, true);
    return !failed.load();
  }
  // Fresh pages are mapped in by many threads ahead of the growing; each
  // range of whole peak blocks (no block's peaks folded by two threads) is
  // read and converted once its frames are grown.
  GrowFill job;
  job.lengths.assign(out.size(), frames);
  job.range = (4 * per_read + kPeakBlock - 1) / kPeakBlock * kPeakBlock;
  job.fill = [&](uint64_t lo, uint64_t hi) { convert_range(lo, hi, false); };
  job.map_in = [&](std::size_t c, uint64_t lo, uint64_t hi) { populate_samples(out.write(c), lo, hi); };
  grow_and_fill(out, job, pool);
  return !failed.load();
}

}  // namespace korvane
