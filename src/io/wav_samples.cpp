#include "io/wav_samples.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "io/sample_reserve.h"
#include "io/strided_samples.h"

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

}  // namespace

void append_wav_channel(WavSampleKind kind, const uint8_t* p, std::size_t frames, std::size_t sample_bytes,
                        std::size_t channels, std::size_t c, std::vector<float>& dst) {
  const uint8_t* at = p + c * sample_bytes;
  const std::size_t stride = channels * sample_bytes;
  switch (kind) {
    case WavSampleKind::U8: return append_strided<decode_sample<WavSampleKind::U8>>(at, frames, stride, dst);
    case WavSampleKind::S16: return append_strided<decode_sample<WavSampleKind::S16>>(at, frames, stride, dst);
    case WavSampleKind::S24: return append_strided<decode_sample<WavSampleKind::S24>>(at, frames, stride, dst);
    case WavSampleKind::S24In32: return append_strided<decode_sample<WavSampleKind::S24In32>>(at, frames, stride, dst);
    case WavSampleKind::S32: return append_strided<decode_sample<WavSampleKind::S32>>(at, frames, stride, dst);
    case WavSampleKind::F32: return append_strided<decode_sample<WavSampleKind::F32>>(at, frames, stride, dst);
  }
}

bool read_wav_samples(const WavDataLayout& layout, const WavDataReader& read, ChannelBuffers& out, ThreadPool* pool,
                      std::vector<PeakBlocks>* peaks) {
  const auto frames = static_cast<std::size_t>(layout.frames);
  const std::size_t channels = layout.channels;
  const std::size_t frame_bytes = layout.frame_bytes();
  const std::size_t per_read = std::max<std::size_t>(1, kWavReadBlock / frame_bytes);

  // The channels' memory is reserved before any sample is written: no
  // buffer moves while it is built.
  out.assign(channels, {});
  std::vector<std::vector<float>*> dst(channels);
  for (std::size_t c = 0; c < channels; ++c) {
    dst[c] = &out.write(c);
    reserve_samples(*dst[c], frames);
  }
  if (peaks) {
    peaks->assign(channels, {});
    for (PeakBlocks& blocks : *peaks) reserve_samples(blocks, (frames + kPeakBlock - 1) / kPeakBlock);
  }

  // Builds channels [c0, c1): reads the data in blocks and appends each
  // channel's samples and the peaks of what was just written, while it is
  // still in the cache. Each stretch of a channel is mapped in before it is
  // written, by a mapping thread ahead of it or here.
  std::atomic<bool> failed{false};
  StretchMapper mapper(dst, frames);
  auto build = [&](std::size_t c0, std::size_t c1) {
    std::vector<std::size_t> claimed(c1 - c0, 0);
    std::vector<uint8_t> scratch(std::min(frames, per_read) * frame_bytes);
    for (std::size_t at = 0; at < frames && !failed.load(std::memory_order_relaxed);) {
      const std::size_t n = std::min(per_read, frames - at);
      const uint8_t* p = read(uint64_t{at} * frame_bytes, n * frame_bytes, scratch.data());
      if (!p) {
        failed = true;
        mapper.stop();
        return;
      }
      for (std::size_t c = c0; c < c1; ++c) {
        mapper.claim(c, claimed[c - c0], at + n - 1);
        append_wav_channel(layout.kind, p, n, layout.sample_bytes, channels, c, *dst[c]);
        if (peaks) append_to_blocks(dst[c]->data() + at, at, at + n, (*peaks)[c]);
      }
      at += n;
    }
  };

  const unsigned threads = parts_for(pool);
  if (threads < 2 || frames <= per_read) {
    build(0, channels);
    return !failed.load();
  }
  // A vector grows on one thread at a time: channels are built by up to
  // half the threads, each reading the data once for its own channels,
  // while the others map in fresh memory ahead of them, stretches of all
  // channels in turn, so that the builders find it in place. Each stretch
  // is mapped in by one thread, a mapping one or its builder, before its
  // builder writes it.
  const auto builders = static_cast<unsigned>(std::min<std::size_t>(channels, std::max(1u, threads / 2)));
  pool->run(threads, [&](unsigned part) {
    if (part < builders) {
      auto [c0, c1] = split_range(channels, part, builders);
      build(static_cast<std::size_t>(c0), static_cast<std::size_t>(c1));
      return;
    }
    while (mapper.map_next()) {
    }
  });
  return !failed.load();
}

}  // namespace korvane
