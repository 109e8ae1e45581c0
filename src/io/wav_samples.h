#pragma once
// Turning the data chunk of a WAV file into float channels. A source that
// can be read at any offset (a file of known size, an image in memory) is
// converted in frame ranges on a thread pool: each part reads its own bytes
// and writes its own stretch of every channel, so a large file's fresh
// memory is first touched by all threads at once.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "doc/peak_blocks.h"
#include "doc/sample_doc.h"
#include "doc/thread_pool.h"

namespace korvane {

// The sample forms the reader knows (container bytes and valid bits).
enum class WavSampleKind : uint8_t { U8, S16, S24, S24In32, S32, F32 };

struct WavDataLayout {
  WavSampleKind kind = WavSampleKind::S16;
  uint32_t sample_bytes = 2;  // container size of one sample
  uint16_t channels = 1;
  uint64_t frames = 0;

  std::size_t frame_bytes() const { return std::size_t{channels} * sample_bytes; }
};

// The most bytes a reader is asked for at once (never less than one frame).
inline constexpr std::size_t kWavReadBlock = 256 * 1024;

// Reads n bytes of the data chunk from `offset` (from its first byte) and
// returns them, either in `scratch` (room for n bytes) or where they already
// are; null when the source ends first or fails. Called from several threads
// at once, for ranges that do not overlap.
using WavDataReader = std::function<const uint8_t*(uint64_t offset, std::size_t n, uint8_t* scratch)>;

// Converts `frames` interleaved frames at `p` into out[c][at, at + frames)
// for every channel c; the channels are long enough already.
void convert_wav_frames(WavSampleKind kind, const uint8_t* p, std::size_t frames, std::size_t sample_bytes,
                        ChannelBuffers& out, std::size_t at);

// Makes `out` layout.channels channels of layout.frames samples and fills
// them from the reader, in pool->threads() frame ranges (one without a
// pool). With `peaks`, each channel's block peaks are folded as its samples
// are written. False when the reader failed; `out` and `peaks` are then
// incomplete.
bool read_wav_samples(const WavDataLayout& layout, const WavDataReader& read, ChannelBuffers& out, ThreadPool* pool,
                      std::vector<PeakBlocks>* peaks = nullptr);

}  // namespace korvane
