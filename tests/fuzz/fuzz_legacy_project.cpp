// The older single-file project reader on any bytes after its magic.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "project/legacy_project.h"
#include "project/project_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(korvane::kLegacyMagic.begin(), korvane::kLegacyMagic.end());
  file.insert(file.end(), data, data + size);
  auto result = korvane::read_legacy_project(file);
  (void)result;
  return 0;
}
