#pragma once
// Opening an audio file as a new document.
#include <string>
#include <string_view>
#include <vector>

#include "doc/peak_blocks.h"
#include "doc/sample_doc.h"
#include "doc/thread_pool.h"
#include "io/read_cancel.h"
#include "io/result.h"

namespace korvane {

// Reads path into a new document: files named *.wav or *.wave (any case)
// with our own WAV reader, keeping every channel and the stored depth;
// everything else, and every WAV file that reader refuses, through the
// decoder (at most two channels, depth Float32). The title is the file's
// stem ("Sample" without one), the file name is kept, and the document gets
// a fresh revision. The error text is the decoder's. A WAV file's samples
// are converted on the pool's threads when one is given.
Result<SampleDoc> load_audio_file(const std::string& path, ThreadPool* pool = nullptr);

// load_audio_file with what the window tells the user beside the audio.
struct AudioFileRead {
  Result<SampleDoc> doc = Error{};
  // Seconds of audio a header declares beyond the end of its file; the
  // document holds what is there, in the file's own sample form.
  double missing_seconds = 0.0;
  // Channels beyond the decoder's two, left out of the document.
  uint32_t dropped_channels = 0;
  // The stream changed its channel count or rate partway; later parts were
  // converted to the first part's.
  bool converted = false;
  // The file is no audio at all (empty, text, or nothing the decoder
  // recognises); doc's error is the decoder's words.
  bool not_audio = false;
  // Each channel's block peaks (doc/peak_blocks.h), folded while the
  // samples were converted when block_peaks was asked for and our WAV
  // reader read the file in ranges; empty otherwise.
  std::vector<PeakBlocks> block_peaks;
};
// `keep` is asked before every block is read or decoded: false gives the
// read up within a block, its error kReadGivenUp, what was read freed.
AudioFileRead read_audio_file(const std::string& path, ThreadPool* pool = nullptr, bool block_peaks = false,
                              const KeepReading& keep = {});

// What the window says about a read: none when it went through whole, else
// the message ("{name} is not an audio file Korvane can read: {decoder's
// words}", "Could not open {path}: {error}") for an error box, or the status
// notes beside a document, joined by "; ": "{name} is shorter than its
// header says: 178.3 s of audio are missing", "{name} has 8 channels: the
// first 2 are kept, 6 dropped", "{name} changes its channels or rate
// partway: later parts are converted to 2 channels at 44100 Hz".
std::string audio_read_error_text(const std::string& path, const AudioFileRead& read);
std::string audio_read_note(const std::string& path, const AudioFileRead& read);

// Whether load_audio_file reads the path with the WAV reader first.
bool has_wav_extension(const std::string& path);

}  // namespace korvane
