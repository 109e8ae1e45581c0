#include "io/sample_reserve.h"

#include <sys/mman.h>

#include <cstdint>

namespace korvane {

void reserve_samples(std::vector<float>& buffer, std::size_t n) {
  buffer.reserve(n);
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
  const std::uintptr_t end = begin + buffer.capacity() * sizeof(float);
  const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t last = end & ~(kHuge - 1);
  // Only the whole huge pages inside the buffer; a refusal changes nothing.
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace korvane
