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

// Writes every slice into `folder` as "<safe base name>.wav" at the
// document's rate and depth, replacing files of the same name. Slices whose
// names would coincide get " 2", " 3", ... after their base name, so no
// slice overwrites another's file. Stops at the first failed write and
// returns its text; otherwise the number of files written.
Result<uint64_t> export_regions_to_folder(const SampleDoc& doc, const std::string& folder, bool sampler_use);

}  // namespace korvane
