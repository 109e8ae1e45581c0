// The side-file record reader on any bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "project/side_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  // The input bytes are viewed as text without copying or needing a terminator, and
  // read_sample_file_json is passed as the reader.
  auto file = korvane::read_json_text(std::string_view(reinterpret_cast<const char*>(data), size),
                                      korvane::read_sample_file_json, error);
  (void)file;
  // Only crashes and sanitizer reports count as findings, so the result and error go unchecked.
  return 0;
}
