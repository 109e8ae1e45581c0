#pragma once
// Writing takes as WAV files into a folder, one per take, named after the
// sample's title and the take number, never over a file already there.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "doc/sample_doc.h"

namespace korvane {

// "{title} - Take {number}" for k = 1, then "{title} - Take {number} ({k})",
// with ".wav"; the title trimmed, "Untitled" when blank, made safe.
std::string take_file_name(const std::string& title, uint32_t number, uint32_t k);

struct TakeToExport {
  uint32_t number = 0;
  DocPtr doc;
};

struct TakeExportResult {
  uint64_t written = 0;
  // The take that could not be written and why; the files before it stay.
  std::optional<std::pair<uint32_t, std::string>> failure;
};

// Writes every entry that holds audio, in the given order, at the
// document's rate and channel count, 32-bit float for Float32 documents,
// else 16-bit. A name already taken, also by a file that appears while
// writing, moves on to the next free "(k)" name.
TakeExportResult export_takes_to_folder(const std::vector<TakeToExport>& entries, const std::filesystem::path& folder);

}  // namespace korvane
