/*
 * Advises huge pages for the aligned middle of a buffer, and tells whether that advice can take
 * effect here.
 */
#include "doc/huge_pages.h"

#include <sys/mman.h>
#include <sys/prctl.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace korvane {

void advise_huge_pages(const void* data, std::size_t bytes) {
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t end = begin + bytes;
  // Start is rounded up and end down to 2 MiB: 3 MiB from 1 MiB gives [2 MiB, 4 MiB), one page,
  // and less than a whole page advises nothing.
  const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t last = end & ~(kHuge - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

bool huge_pages_in_effect() {
  static const bool system = [] {
    // Read once; without the file the mode is empty and this is false.
    std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
    const std::string mode((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return mode.find("[always]") != std::string::npos || mode.find("[madvise]") != std::string::npos;
  }();
  // Asked each time: a process may turn them off for a while.
  return system && ::prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) == 0;
}

}  // namespace korvane
