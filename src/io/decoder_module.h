#pragma once
// The decoder's module, libkorvane_decoder.so (built from io/decoder/), and
// its one entry: FFmpeg and its codec libraries load with it, the first time
// a file needs decoding (doc/program_module.h).
#include <optional>
#include <string>

#include "doc/program_module.h"
#include "io/audio_decoder.h"
#include "io/result.h"

namespace korvane {

inline constexpr const char* kDecoderModule = kDecoderModuleFile;
inline constexpr const char* kDecoderEntry = "korvane_decode_audio_file";

// What decode_audio_file returns, into `out`.
using DecoderEntry = void (*)(const std::string& path, const KeepReading& keep,
                              std::optional<Result<DecodedAudio>>& out);

}  // namespace korvane
