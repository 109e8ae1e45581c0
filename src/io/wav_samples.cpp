#include "io/wav_samples.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "doc/fresh_audio.h"
#include "doc/sample_reserve.h"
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

// Calls f with the converter of `kind`'s samples.
template <class F>
void with_decoder(WavSampleKind kind, F f) {
  switch (kind) {
    case WavSampleKind::U8: return f.template operator()<decode_sample<WavSampleKind::U8>>();
    case WavSampleKind::S16: return f.template operator()<decode_sample<WavSampleKind::S16>>();
    case WavSampleKind::S24: return f.template operator()<decode_sample<WavSampleKind::S24>>();
    case WavSampleKind::S24In32: return f.template operator()<decode_sample<WavSampleKind::S24In32>>();
    case WavSampleKind::S32: return f.template operator()<decode_sample<WavSampleKind::S32>>();
    case WavSampleKind::F32: return f.template operator()<decode_sample<WavSampleKind::F32>>();
  }
}

// Channel c of `frames` interleaved frames at p, converted into dst.
void convert_wav_channel(const WavDataLayout& layout, const uint8_t* p, std::size_t frames, std::size_t c,
                         float* dst) {
  const uint8_t* at = p + c * layout.sample_bytes;
  const auto stride = static_cast<std::ptrdiff_t>(layout.frame_bytes());
  with_decoder(layout.kind, [&]<float (*Decode)(const uint8_t*)>() {
    const StridedSamples<Decode> first(at, stride);
    std::copy(first, first + static_cast<std::ptrdiff_t>(frames), dst);
  });
}

}  // namespace

void append_wav_channel(WavSampleKind kind, const uint8_t* p, std::size_t frames, std::size_t sample_bytes,
                        std::size_t channels, std::size_t c, std::vector<float>& dst) {
  const uint8_t* at = p + c * sample_bytes;
  const std::size_t stride = channels * sample_bytes;
  with_decoder(kind, [&]<float (*Decode)(const uint8_t*)>() { append_strided<Decode>(at, frames, stride, dst); });
}

namespace {

// One thread's reading: the data in blocks, each channel's samples appended
// and the peaks of what was just written folded while it is still in the
// cache. Stops at the first block the reader fails or `keep` refuses.
bool read_in_order(const WavDataLayout& layout, const WavDataReader& read, std::vector<std::vector<float>*>& dst,
                   std::vector<PeakBlocks>* peaks, const KeepReading& keep) {
  const auto frames = static_cast<std::size_t>(layout.frames);
  const std::size_t frame_bytes = layout.frame_bytes();
  const std::size_t per_read = std::max<std::size_t>(1, kWavReadBlock / frame_bytes);
  std::vector<uint8_t> scratch(std::min(frames, per_read) * frame_bytes);
  for (std::size_t at = 0; at < frames;) {
    if (keep && !keep()) return false;
    const std::size_t n = std::min(per_read, frames - at);
    const uint8_t* p = read(uint64_t{at} * frame_bytes, n * frame_bytes, scratch.data());
    if (!p) return false;
    for (std::size_t c = 0; c < dst.size(); ++c) {
      append_wav_channel(layout.kind, p, n, layout.sample_bytes, layout.channels, c, *dst[c]);
      if (peaks) append_to_blocks(dst[c]->data() + at, at, at + n, (*peaks)[c]);
    }
    at += n;
  }
  return true;
}

}  // namespace

bool read_wav_samples(const WavDataLayout& layout, const WavDataReader& read, ChannelBuffers& out, ThreadPool* pool,
                      std::vector<PeakBlocks>* peaks, const KeepReading& keep) {
  const auto frames = static_cast<std::size_t>(layout.frames);
  const std::size_t channels = layout.channels;
  const std::size_t frame_bytes = layout.frame_bytes();
  // Whole peak blocks at a time, so that no two threads fold into one.
  const std::size_t per_read =
      (std::max<std::size_t>(1, kWavReadBlock / frame_bytes) + kPeakBlock - 1) / kPeakBlock * kPeakBlock;
  const std::size_t block_count = (frames + kPeakBlock - 1) / kPeakBlock;

  // The channels' memory is reserved before any sample is written: no
  // buffer moves while it is built. Audio the memory the window may use
  // cannot hold is refused first: past a cgroup's limit the kernel would
  // kill the window while it reads.
  check_fresh_room(uint64_t{frames} * channels * sizeof(float));
  out.assign(channels, {});
  std::vector<std::vector<float>*> dst(channels);
  for (std::size_t c = 0; c < channels; ++c) {
    dst[c] = &out.write(c);
    reserve_samples(*dst[c], frames);
  }
  if (peaks) {
    peaks->assign(channels, {});
    for (PeakBlocks& blocks : *peaks) reserve_samples(blocks, block_count);
  }

  const unsigned threads = parts_for(pool);
  if (threads < 2 || frames <= per_read) return read_in_order(layout, read, dst, peaks, keep);

  // The channels are sized as fresh audio is (grow_mapped): each by one
  // thread, stretch by stretch, while the other threads map in fresh memory
  // ahead of them. Every thread then converts blocks of frames of all
  // channels straight into place, the file read once, each block as soon as
  // its stretch is sized. Sizing fills with zeros first, a pass that costs a
  // fraction of the faults it follows, but it lets every thread convert
  // where a channel grown in order is converted by one thread alone (a mono
  // or stereo file on eight).
  if (peaks)
    for (PeakBlocks& blocks : *peaks) blocks.resize(block_count);
  std::unique_ptr<std::atomic<std::size_t>[]> sized(new std::atomic<std::size_t>[channels]);
  std::vector<float*> base(channels);
  for (std::size_t c = 0; c < channels; ++c) {
    sized[c] = 0;
    base[c] = dst[c]->data();  // the room reserved: it never moves
  }
  std::atomic<bool> stopped{false};
  std::atomic<std::size_t> next{0};
  const std::size_t reads = (frames + per_read - 1) / per_read;
  grow_mapped(
      dst, std::vector<uint64_t>(channels, frames), pool,
      [&](std::size_t c, uint64_t size) { sized[c].store(static_cast<std::size_t>(size), std::memory_order_release); },
      [&] {
        std::vector<uint8_t> scratch(per_read * frame_bytes);
        PeakBlocks folded;
        for (std::size_t k; !stopped.load(std::memory_order_relaxed) && (k = next.fetch_add(1)) < reads;) {
          const std::size_t at = k * per_read;
          const std::size_t n = std::min(per_read, frames - at);
          const uint8_t* p =
              keep && !keep() ? nullptr : read(uint64_t{at} * frame_bytes, n * frame_bytes, scratch.data());
          if (!p) {
            stopped = true;
            return;
          }
          for (std::size_t c = 0; c < channels; ++c) {
            while (sized[c].load(std::memory_order_acquire) < at + n) {
              if (stopped.load(std::memory_order_relaxed)) return;
              std::this_thread::yield();
            }
            float* into = base[c] + at;
            convert_wav_channel(layout, p, n, c, into);
            if (!peaks) continue;
            folded.clear();
            append_to_blocks(into, 0, n, folded);
            std::copy(folded.begin(), folded.end(),
                      (*peaks)[c].begin() + static_cast<std::ptrdiff_t>(at / kPeakBlock));
          }
        }
      },
      &stopped);
  return !stopped.load();
}

}  // namespace korvane
