/*
 * Opens an audio file as a new document in two stages: names with a WAV extension go first to the
 * program's own WAV reader, and what it declines, like every other file, goes to the decoder. Only
 * a sample-rate refusal or a given-up read from the WAV reader ends the read there. When the
 * decoder fails too, the header is read again for a rate reason and the error is classed, and two
 * text functions turn the result into an error message or status notes.
 */
#include "io/audio_loader.h"

#include <sys/stat.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cctype>

#include "doc/sample_rate.h"
#include "io/audio_decoder.h"
#include "io/path_names.h"
#include "io/regular_file.h"
#include "io/wav_reader.h"

namespace korvane {

namespace {

// A WAV file read by our own rules, or nothing when they refuse it (the
// decoder then gets its turn, so the reason is never shown). A rate no
// audio uses is final, 0 included: the decoder would only find the same
// header.
struct WavRead {
  std::optional<SampleDoc> doc;
  std::optional<std::string> refused;  // final: a rate no audio uses, or the read given up
  double missing_seconds = 0.0;
  std::vector<PeakBlocks> block_peaks;
};

WavRead load_wav(int fd, ThreadPool* pool, bool block_peaks, const KeepReading& keep) {
  WavRead out;
  Result<WavFileAudio> wav = read_wav_fd(fd, pool, {.keep_short = true, .block_peaks = block_peaks, .keep = keep});
  if (!wav) {
    // Any other refusal leaves doc empty, so the caller hands the file to the decoder.
    if (wav.error().starts_with(kSampleRateRefusal) || wav.error() == kReadGivenUp) out.refused = wav.error();
    return out;
  }
  if (wav->audio.rate == 0) {
    out.refused = sample_rate_out_of_range_text(0);
    return out;
  }
  SampleDoc doc = new_sample_doc();
  doc.rate = wav->audio.rate;
  doc.channels = std::move(wav->audio.channels);
  // 24-bit integer or float samples make a Float32 document, while 8- and 16-bit integer ones make
  // Int16.
  doc.depth = wav->is_float || wav->bits > 16 ? SampleDepth::Float32 : SampleDepth::Int16;
  // rate is non-zero here; 441000 missing frames at 44100 Hz give 10.0 s.
  out.missing_seconds = static_cast<double>(wav->missing_frames) / doc.rate;
  out.block_peaks = std::move(wav->block_peaks);
  out.doc = std::move(doc);
  return out;
}

// The rate reason for a WAV file under another name that the decoder
// refused: its container reader says only that the stream is malformed.
std::optional<std::string> wav_rate_refusal(const std::string& path) {
  Result<int> fd = open_regular_file(path);
  if (!fd) return std::nullopt;
  // Only the header is read, with no pool, since only its rate matters.
  Result<WavFileAudio> header = read_wav_fd(fd.value(), nullptr, {.header_only = true});
  if (!header) {
    if (header.error().starts_with(kSampleRateRefusal)) return header.error();
    return std::nullopt;
  }
  if (header->audio.rate == 0) return sample_rate_out_of_range_text(0);
  return std::nullopt;
}

bool is_empty_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

// Falls back to the whole path when the name is absent or not valid UTF-8.
std::string shown_name(const std::string& path) {
  std::optional<std::string> name = path_file_name(path);
  return name && is_valid_utf8(*name) ? *name : path;
}

}  // namespace

bool has_wav_extension(const std::string& path) {
  std::optional<std::string> ext = path_extension(path);
  if (!ext) return false;
  std::string lower = *ext;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
    // Only ASCII letters are lowered, so UTF-8 bytes pass unchanged and "TAKE.WAV" or "a.Wave"
    // match.
    return c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c);
  });
  return lower == "wav" || lower == "wave";
}

Result<SampleDoc> load_audio_file(const std::string& path, ThreadPool* pool) {
  // The notes beside the audio are dropped; only the document or its error remains.
  return std::move(read_audio_file(path, pool).doc);
}

AudioFileRead read_audio_file(const std::string& path, ThreadPool* pool, bool block_peaks, const KeepReading& keep) {
  AudioFileRead out;
  // Whatever the name leads to is taken only as a regular file, found
  // without waiting: a FIFO or a device would hold the window.
  Result<int> opened = open_regular_file(path);
  if (!opened) {
    out.doc = Error{opened.error()};
    return out;
  }
  UniqueFd fd(opened.value());
  std::optional<SampleDoc> doc;
  if (has_wav_extension(path)) {
    // The descriptor leaves fd before the call, so the reset below closes one only when the WAV
    // reader was not used.
    WavRead wav = load_wav(fd.release(), pool, block_peaks, keep);
    if (wav.refused) {
      out.doc = Error{*wav.refused};
      return out;
    }
    doc = std::move(wav.doc);
    out.missing_seconds = wav.missing_seconds;
    out.block_peaks = std::move(wav.block_peaks);
  }
  fd.reset();
  if (!doc) {
    Result<DecodedAudio> decoded = decode_audio_file(path, keep);
    // A given-up read returns at once, without the header look below.
    if (!decoded && decoded.error() == kReadGivenUp) {
      out.doc = Error{decoded.error()};
      return out;
    }
    if (!decoded) {
      out.not_audio = decoded.error() == kDecoderFoundNoFormat || is_empty_file(path);
      std::optional<std::string> rate = wav_rate_refusal(path);
      // For a WAV file under another name with a refused rate, the decoder only calls the stream
      // malformed, so the header's rate reason is shown instead and the file counts as audio.
      out.doc = Error{rate && !decoded.error().starts_with(kSampleRateRefusal) ? *rate : decoded.error()};
      if (rate) out.not_audio = false;
      return out;
    }
    doc = std::move(decoded->doc);
    out.missing_seconds = decoded->missing_seconds;
    out.dropped_channels = decoded->dropped_channels;
    out.converted = decoded->converted;
  }
  std::optional<std::string> stem = path_stem(path);
  std::optional<std::string> name = path_file_name(path);
  doc->title = stem ? *stem : "Sample";
  // An undecodable name leaves filename empty while the title still takes the stem.
  doc->filename = name && is_valid_utf8(*name) ? *name : std::string();
  stamp_audio_change(*doc);
  out.doc = std::move(*doc);
  return out;
}

std::string audio_read_error_text(const std::string& path, const AudioFileRead& read) {
  if (read.doc) return {};
  if (read.not_audio) return shown_name(path) + " is not an audio file Korvane can read: " + read.doc.error();
  return "Could not open " + path + ": " + read.doc.error();
}

std::string audio_read_note(const std::string& path, const AudioFileRead& read) {
  if (!read.doc) return {};
  const std::string name = shown_name(path);
  std::vector<std::string> notes;
  if (read.missing_seconds > 0)
    notes.push_back(fmt::format("{} is shorter than its header says: {:.1f} s of audio are missing", name,
                                read.missing_seconds));
  // kept plus dropped is the file's count: 2 kept and 6 dropped read "has 8 channels".
  const size_t kept = read.doc->channels.size();
  if (read.dropped_channels > 0)
    notes.push_back(fmt::format("{} has {} channels: the first {} are kept, {} dropped", name,
                                kept + read.dropped_channels, kept, read.dropped_channels));
  if (read.converted)
    notes.push_back(fmt::format("{} changes its channels or rate partway: later parts are converted to {} "
                                "channel{} at {} Hz",
                                name, kept, kept == 1 ? "" : "s", read.doc->rate));
  // With no notes the result is an empty string.
  return fmt::format("{}", fmt::join(notes, "; "));
}

}  // namespace korvane
