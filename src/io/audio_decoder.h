#pragma once
// Decoding audio files other than plain WAV (FLAC, MPEG audio, Ogg Vorbis,
// Matroska/WebM, PCM and ADPCM in WAV) through FFmpeg.
#include <string>
#include <string_view>

#include "doc/sample_doc.h"
#include "io/result.h"

namespace korvane {

// Decodes the file at path into a fresh document holding the first two
// decoded channels and the rate of the last decoded buffer; every other
// field is as new_sample_doc makes it. Damage in the middle of the stream
// ends or skips decoding quietly; what was decoded up to it is kept.
// Errors: the system's text for a file that cannot be opened, "Unsupported
// file: {}", "No audio track", "No audio parameters", an unsupported codec,
// "The file contains no audio".
Result<SampleDoc> decode_audio_file(const std::string& path);

// The decoder's whole error text for a file no container reader recognises.
inline constexpr std::string_view kDecoderFoundNoFormat =
    "Unsupported file: unsupported feature: core (probe): no suitable format reader found";

}  // namespace korvane
