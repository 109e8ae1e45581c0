#include "io/sample_reserve.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace korvane {

void populate_samples(std::vector<float>& buffer, std::size_t lo, std::size_t hi) {
#ifdef MADV_POPULATE_WRITE
  hi = std::min(hi, buffer.capacity());
  if (lo >= hi) return;
  static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto base = reinterpret_cast<std::uintptr_t>(buffer.data());
  const std::uintptr_t first = (base + lo * sizeof(float) + page - 1) & ~(page - 1);
  const std::uintptr_t last = (base + hi * sizeof(float)) & ~(page - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
  (void)buffer, (void)lo, (void)hi;
#endif
}

}  // namespace korvane
