#pragma once
// Writes every WAV file of the program: saved samples, take files, exports.
#include <cstdint>
#include <optional>
#include <string>

#include "doc/sample_doc.h"
#include "io/atomic_file.h"

namespace korvane {

// Writes channels as a WAV file at path: 16 or 24-bit integer samples, or
// 32-bit float samples (is_float with bits 32). The frame count is the
// length of channel 0; a shorter channel is written as silence past its end.
// The file is written under a temporary name and renamed into place, so on
// any failure the previous file at path is left as it was. Returns the
// failure's text: the system's description of an I/O error, or why the
// audio cannot be a WAV file (no channels, rate 0, data past 4 GiB, ...).
std::optional<std::string> write_wav(const std::string& path, uint32_t rate, const ChannelBuffers& channels,
                                     uint16_t bits, bool is_float);

// The frames [start, end) of the channels (within channel 0's length) as a
// file of their own, written the same way straight from the channels: a
// region of a long sample needs no memory for a copy of its audio.
std::optional<std::string> write_wav_range(const std::string& path, uint32_t rate, const ChannelBuffers& channels,
                                           uint64_t start, uint64_t end, uint16_t bits, bool is_float);

// The same as write_wav, but never over an existing file: when a file at path exists,
// also one that appeared while writing, nothing is written and `existed`
// is set.
std::optional<std::string> write_new_wav(const std::string& path, uint32_t rate, const ChannelBuffers& channels,
                                         uint16_t bits, bool is_float, bool& existed);

// Writes the whole file into `file`, opened here for path with temporaries
// named by `temp_prefix`, and leaves it there for the caller to commit or keep.
std::optional<std::string> write_wav_uncommitted(AtomicFile& file, const std::string& path,
                                                 std::string_view temp_prefix, uint32_t rate,
                                                 const ChannelBuffers& channels, uint16_t bits, bool is_float);

}  // namespace korvane
