/*
 * Writes each slice that list_slices finds in a document as its own WAV file in a folder. A file's
 * name starts from the marker's name, or the title and a count, and goes through safe_file_name.
 * unused_file_name then fits it to the length limit and makes it distinct within this export.
 * Writing stops at the first failure, and the outcome feeds region_export_failure_text.
 */
#include "io/region_export.h"

#include <fmt/format.h>

#include <array>
#include <set>

#include "doc/marker_list.h"
#include "io/safe_file_name.h"
#include "io/wav_writer.h"

namespace korvane {

std::string note_name(uint8_t note) {
  static constexpr std::array<const char*, 12> kNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                         "F#", "G",  "G#", "A",  "A#", "B"};
  // note / 12 − 1 is the octave: note 61 gives "C#" and 61 / 12 − 1 = 4, so "C#4".
  return fmt::format("{}{}", kNames[note % 12], note / 12 - 1);
}

std::string region_base_name(const SampleDoc& doc, const Marker& marker, uint64_t n, bool sampler_use) {
  std::string base = trim_unicode_white_space(marker.name).empty() ? fmt::format("{} {:02}", doc.title, n)
                                                                    : marker.name;
  if (sampler_use && marker.trigger_note) base += " " + note_name(*marker.trigger_note);
  return base;
}

namespace {

// The file name for `stem`, made distinct from the names this export has
// already written.
std::string unused_file_name(const std::string& stem, std::set<std::string>& used) {
  std::string name = fit_file_name(stem, ".wav");
  // The suffix is added while fitting, so a long stem is cut further to keep it whole: a second
  // "Kick.wav" becomes "Kick 2.wav" and a third "Kick 3.wav".
  for (uint64_t k = 2; used.count(name); ++k) name = fit_file_name(stem, fmt::format(" {}.wav", k));
  used.insert(name);
  return name;
}

}  // namespace

RegionExport export_regions_to_folder(const SampleDoc& doc, const std::string& folder, bool sampler_use) {
  std::vector<Slice> slices = list_slices(doc);
  const bool is_float = doc.depth == SampleDepth::Float32;
  const uint16_t bits = is_float ? 32 : 16;
  std::set<std::string> used;
  RegionExport out;
  out.total = slices.size();
  for (const Slice& slice : slices) {
    const uint64_t n = out.written + 1;  // every slice before this one was written
    const Marker& marker = doc.markers[slice.index];
    std::string stem = safe_file_name(region_base_name(doc, marker, n, sampler_use));
    std::string name = unused_file_name(stem, used);
    if (auto err = write_wav_range(folder + "/" + name, doc.rate, doc.channels, slice.start, slice.end, bits, is_float)) {
      out.failed_file = std::move(name);
      out.error = std::move(*err);
      return out;
    }
    ++out.written;
  }
  return out;
}

std::string region_export_failure_text(const RegionExport& outcome) {
  // "file" is plural unless total is 1, and "was" is used only when written is 1.
  return fmt::format("Could not export the regions: {} of {} file{} {} written; {}: {}", outcome.written,
                     outcome.total, outcome.total == 1 ? "" : "s", outcome.written == 1 ? "was" : "were",
                     outcome.failed_file.value_or(""), outcome.error);
}

}  // namespace korvane
