#pragma once
// The side file beside a saved sample: the same path with the extension
// "kor" (in any letter case), a JSON record of what a WAV file cannot hold
// (markers, loops, downbeat, comments, tempo and the window's tempo and
// metre). It is applied to a freshly loaded sample only while its length and
// rate still match.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "doc/sample_doc.h"
#include "project/stored_records.h"

namespace korvane {

inline constexpr std::string_view kSampleFileFormat = "korvane-sample";
inline constexpr uint32_t kSampleFileVersion = 1;

struct SampleFile {
  std::string format;
  uint32_t version = 0;
  uint64_t len = 0;
  uint32_t rate = 0;
  float bpm = 120.0f;
  uint32_t beats_per_bar = 4;
  DocMeta meta;
};

OrderedJson sample_file_json(const SampleFile& file);
SampleFile read_sample_file_json(JsonReader& r);

// "loop.wav" -> "loop.kor": the side file there with "kor" in any letter
// case ("LOOP.KOR", "loop.Kor"), else "loop.kor". Asks the file system.
std::filesystem::path side_file_path(const std::filesystem::path& audio_path);

// The audio of a side file, by the same rule: "wav" or "wave" in any letter
// case, a regular file first, else anything at such a name (which its
// reader then refuses, saying what it is). Asks the file system.
std::optional<std::filesystem::path> side_file_audio(const std::filesystem::path& side_path);

// The record saved with `doc`: its length and rate, the window's tempo and
// metre, and its metadata.
SampleFile make_sample_file(const SampleDoc& doc, float bpm, uint32_t beats_per_bar);

// Writes the side file of `audio_path` through a temporary; the
// system's error text on failure (the older side file is then untouched).
std::optional<std::string> write_side_file(const std::filesystem::path& audio_path, const SampleFile& file);

struct SideFileApplied {
  float bpm = 120.0f;
  uint32_t beats_per_bar = 4;
  std::filesystem::path path;  // the side file applied
};
struct SideFileLeftOut {
  std::string message;
  std::filesystem::path path;  // the side file left out
};
using SideFileOutcome = std::variant<SideFileApplied, SideFileLeftOut>;

// Completes a freshly loaded `doc` from its side file. None when there is no
// side file (nothing, or no regular file, at its path). Left out, the
// document stays exactly as loaded.
std::optional<SideFileOutcome> load_side_file(const std::filesystem::path& audio_path, SampleDoc& doc);

}  // namespace korvane
