#pragma once
// Turning the data chunk of a WAV file into float channels. A source that
// can be read at any offset (a file of known size, an image in memory) is
// converted on a thread pool: the channels are sized while threads map in
// their fresh memory ahead, then every thread converts blocks of frames.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "doc/peak_blocks.h"
#include "doc/sample_doc.h"
#include "doc/thread_pool.h"
#include "io/read_cancel.h"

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
// at once, each with its own scratch, and the same range may be asked for by
// more than one of them.
using WavDataReader = std::function<const uint8_t*(uint64_t offset, std::size_t n, uint8_t* scratch)>;

// Appends channel c of `frames` interleaved frames at `p` (each of
// `channels` samples of sample_bytes) to `dst`, each sample constructed in
// place: no zero fill first, and no allocation when dst has the room.
void append_wav_channel(WavSampleKind kind, const uint8_t* p, std::size_t frames, std::size_t sample_bytes,
                        std::size_t channels, std::size_t c, std::vector<float>& dst);

// Makes `out` layout.channels channels of layout.frames samples and fills
// them from the reader into memory reserved beforehand. On a pool, every
// thread converts blocks of frames of all channels, once their memory is
// mapped in and sized. With `peaks`, each channel's block peaks are folded
// as its samples are written. `keep` is asked before
// every block is read: false stops the read within a block on each thread.
// False when the reader failed or `keep` stopped it; `out` and `peaks` are
// then incomplete.
bool read_wav_samples(const WavDataLayout& layout, const WavDataReader& read, ChannelBuffers& out, ThreadPool* pool,
                      std::vector<PeakBlocks>* peaks = nullptr, const KeepReading& keep = {});

}  // namespace korvane
