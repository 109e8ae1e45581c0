// The JSON project reader on any bytes. Take files point into a folder that
// does not exist, so only the reading of the record is exercised.
#include <cstddef>
#include <cstdint>
#include <span>

#include "project/project_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto result = korvane::load_project("/nonexistent-korvane-fuzz/p.korv", std::span<const uint8_t>(data, size));
  (void)result;
  return 0;
}
