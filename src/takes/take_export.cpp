/*
 * Writes each take that holds audio to the folder, trying names with k = 1, 2 … until one is free.
 * A name is skipped when it exists before the attempt, or when write_new_wav reports it existed.
 * The first failed write ends the run, and the result carries the number of files written before
 * it.
 */
#include "takes/take_export.h"

#include "io/safe_file_name.h"
#include "io/wav_writer.h"

namespace korvane {

namespace fs = std::filesystem;

std::string take_file_name(const std::string& title, uint32_t number, uint32_t k) {
  std::string_view trimmed = trim_unicode_white_space(title);
  std::string tail = " - Take " + std::to_string(number);
  if (k > 1) tail += " (" + std::to_string(k) + ")";
  // "Song", take 3, k 2 gives "Song - Take 3 (2).wav" before safe_file_name and fit_file_name are
  // applied.
  return fit_file_name(safe_file_name(trimmed.empty() ? std::string_view("Untitled") : trimmed), tail + ".wav");
}

TakeExportResult export_takes_to_folder(const std::vector<TakeToExport>& entries, const fs::path& folder) {
  TakeExportResult result;
  for (const TakeToExport& e : entries) {
    if (!e.doc || e.doc->length() == 0) continue;
    const SampleDoc& doc = *e.doc;
    const bool is_float = doc.depth == SampleDepth::Float32;
    for (uint32_t k = 1;; ++k) {
      const fs::path path = folder / take_file_name(doc.title, e.number, k);
      std::error_code ec;
      // With an error code, exists returns false on failure, so the write is still attempted.
      if (fs::exists(path, ec)) continue;
      bool existed = false;
      auto err = write_new_wav(path.string(), doc.rate, doc.channels, is_float ? 32 : 16, is_float, existed);
      // Covers a file created between the check and the write: the loop moves on to the next k.
      if (existed) continue;
      if (err) {
        // Returns at once, so later entries are not written.
        result.failure = std::make_pair(e.number, *err);
        return result;
      }
      ++result.written;
      break;
    }
  }
  return result;
}

}  // namespace korvane
