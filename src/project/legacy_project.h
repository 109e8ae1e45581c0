#pragma once
// The older single-file project: the magic "KORVANEPROJ1\n", the length N of
// the header as an unsigned 64-bit little-endian number, N bytes of JSON
// header (document metadata and window settings), then a whole WAV image up
// to the end of the file. Read only; never written.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/sample_doc.h"
#include "io/read_cancel.h"
#include "io/result.h"
#include "project/stored_records.h"

namespace korvane {

struct LoadedProject;

inline constexpr std::string_view kLegacyMagic = "KORVANEPROJ1\n";
inline constexpr size_t kLegacyHeadSize = 21;  // magic and length

// The JSON header ("struct Header").
struct LegacyHeader {
  uint32_t version = 0;
  DocMeta meta;  // its keys stand at the header's top level
  std::optional<std::pair<uint64_t, uint64_t>> loop_pts;  // one more loop, ends in either order
  Settings settings;
};

LegacyHeader read_legacy_header_json(JsonReader& r);

// At least the fixed head, starting with the magic.
bool is_legacy_project(std::span<const uint8_t> bytes);

// The project from the whole file: one document, no further takes. `keep`
// as load_project takes it.
Result<LoadedProject> read_legacy_project(std::span<const uint8_t> bytes, const KeepReading& keep = {});

}  // namespace korvane
