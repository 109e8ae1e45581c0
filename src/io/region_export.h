#pragma once
// Cutting a sample into its slices (regions and the spans between markers)
// and writing each as a WAV file named after its entry, for loading into a
// sampler.
#include <cstdint>
#include <optional>
#include <string>

#include "doc/sample_doc.h"
#include "io/result.h"

namespace korvane {

// "C4" for note 60, "C-1" for 0, "G9" for 127.
std::string note_name(uint8_t note);

// The base name of the n-th slice (counted from 1) of `doc` for the entry
// `marker`: its name as stored when that is not blank, else the title and n
// with at least two digits; in sampler use the trigger note follows.
std::string region_base_name(const SampleDoc& doc, const Marker& marker, uint64_t n, bool sampler_use);

// What an export of regions did: files written of all slices, and the
// write that stopped it.
struct RegionExport {
  uint64_t written = 0;
  uint64_t total = 0;
  std::optional<std::string> failed_file;  // the file name whose write failed
  std::string error;                       // and the system's text for it
  bool ok() const { return !failed_file; }
};

// Writes every slice into `folder` as "<safe base name>.wav" at the
// document's rate and depth, replacing files of the same name. Slices whose
// names would coincide get " 2", " 3", ... after their base name, so no
// slice overwrites another's file. Stops at the first failed write.
RegionExport export_regions_to_folder(const SampleDoc& doc, const std::string& folder, bool sampler_use);

// What the window says of a failed export, with the error icon: "Could not
// export the regions: 117 of 300 files were written; Take 118.wav: No space
// left on device".
std::string region_export_failure_text(const RegionExport& outcome);

}  // namespace korvane
