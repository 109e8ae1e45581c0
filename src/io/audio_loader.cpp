#include "io/audio_loader.h"

#include <algorithm>
#include <cctype>

#include "io/audio_decoder.h"
#include "io/path_names.h"
#include "io/wav_reader.h"

namespace korvane {

namespace {

// A WAV file read by our own rules, or nothing when they refuse it (the
// decoder then gets its turn, so the reason is never shown). A rate of 0
// cannot be played or saved and is left to the decoder as well.
std::optional<SampleDoc> load_wav(const std::string& path, ThreadPool* pool) {
  Result<WavFileAudio> wav = read_wav_file(path, pool);
  if (!wav || wav->audio.rate == 0) return std::nullopt;
  SampleDoc doc = new_sample_doc();
  doc.rate = wav->audio.rate;
  doc.channels = std::move(wav->audio.channels);
  doc.depth = wav->is_float || wav->bits > 16 ? SampleDepth::Float32 : SampleDepth::Int16;
  return doc;
}

}  // namespace

bool has_wav_extension(const std::string& path) {
  std::optional<std::string> ext = path_extension(path);
  if (!ext) return false;
  std::string lower = *ext;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
    return c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c);
  });
  return lower == "wav" || lower == "wave";
}

Result<SampleDoc> load_audio_file(const std::string& path, ThreadPool* pool) {
  std::optional<SampleDoc> doc;
  if (has_wav_extension(path)) doc = load_wav(path, pool);
  if (!doc) {
    Result<SampleDoc> decoded = decode_audio_file(path);
    if (!decoded) return Error{decoded.error()};
    doc = std::move(decoded.value());
  }
  std::optional<std::string> stem = path_stem(path);
  std::optional<std::string> name = path_file_name(path);
  doc->title = stem ? *stem : "Sample";
  doc->filename = name && is_valid_utf8(*name) ? *name : std::string();
  doc->revision = next_revision();
  return std::move(*doc);
}

}  // namespace korvane
