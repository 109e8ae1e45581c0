#pragma once
// Reading WAV files: images already in memory (take files inside projects)
// and files on disk (opening a sample), by the same rules.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "doc/peak_blocks.h"
#include "doc/sample_doc.h"
#include "doc/thread_pool.h"
#include "io/read_cancel.h"
#include "io/result.h"

namespace korvane {

struct WavAudio {
  uint32_t rate = 0;        // as stored; 0 with a byte rate of 0 is passed on, else outside 1 to 1,536,000 refused
  ChannelBuffers channels;  // one per channel of the file, all of one length
};

// Reads a whole WAV image. Keeps every channel; integer samples are scaled
// by 2^−(bits−1), float samples pass unchanged. With a pool the samples are
// converted on its threads; the values are the same either way. `keep` as
// WavReadOptions takes it.
Result<WavAudio> read_wav_bytes(std::span<const uint8_t> bytes, ThreadPool* pool = nullptr,
                                const KeepReading& keep = {});

// A WAV file read from disk, with the sample form it was stored in.
struct WavFileAudio {
  WavAudio audio;
  uint16_t bits = 0;  // valid bits per sample
  bool is_float = false;
  uint64_t missing_frames = 0;  // declared by the header but not in the file (keep_short only)
  // Each channel's block peaks (doc/peak_blocks.h), when asked for and the
  // file was read in ranges; empty otherwise.
  std::vector<PeakBlocks> block_peaks;
};

struct WavReadOptions {
  // A regular file whose data ends before its header says gives the whole
  // frames it holds and counts the rest in missing_frames.
  bool keep_short = false;
  // The block peaks are folded while the samples are converted.
  bool block_peaks = false;
  // Only the header is read, up to the data: the rate, the sample form and
  // no channels.
  bool header_only = false;
  // Asked before every block of samples is read: false gives the read up
  // (the error kReadGivenUp), what was read freed.
  KeepReading keep = {};
};

// Reads a WAV file from disk with the rules of read_wav_bytes, streaming it
// so that only the float audio is held in memory. A regular file is read in
// frame ranges on the pool's threads, when one is given.
Result<WavFileAudio> read_wav_file(const std::string& path, ThreadPool* pool = nullptr, WavReadOptions options = {});

// The same from a file already open; the descriptor is closed in every case.
Result<WavFileAudio> read_wav_fd(int fd, ThreadPool* pool = nullptr, WavReadOptions options = {});

}  // namespace korvane
