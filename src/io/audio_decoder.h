#pragma once
// Decoding audio files other than plain WAV (FLAC, MPEG audio, Ogg Vorbis,
// Matroska/WebM, PCM and ADPCM in WAV) through FFmpeg.
#include <string>
#include <string_view>

#include "doc/sample_doc.h"
#include "io/read_cancel.h"
#include "io/result.h"

namespace korvane {

// A decoded file and what the window tells the user about it.
struct DecodedAudio {
  SampleDoc doc;
  // Seconds the track's header promises beyond what decoded (a cut file).
  double missing_seconds = 0.0;
  // Channels of the file beyond the kept two.
  uint32_t dropped_channels = 0;
  // Later parts of the stream had another channel count or rate and were
  // converted to the first part's.
  bool converted = false;
};

// Decodes the file at path into a fresh document holding the first two
// decoded channels at the rate of the first decoded buffer; every other
// field is as new_sample_doc makes it. Where the stream changes its channel
// count or rate, later parts are converted to the first part's (a mono part
// repeated on both channels, a wider one mixed into a mono document, the
// rate resampled). Damage in the middle of the stream ends or skips decoding
// quietly; what was decoded up to it is kept.
// Errors: the system's text for a file that cannot be opened, "Unsupported
// file: {}", "No audio track", "No audio parameters", an unsupported codec,
// "The file contains no audio". `keep` is asked before every packet is
// decoded: false gives the decoding up (kReadGivenUp), what it made freed.
Result<DecodedAudio> decode_audio_file(const std::string& path, const KeepReading& keep = {});

// The decoder's whole error text for a file no container reader recognises.
inline constexpr std::string_view kDecoderFoundNoFormat =
    "Unsupported file: unsupported feature: core (probe): no suitable format reader found";

}  // namespace korvane
