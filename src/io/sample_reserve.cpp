/*
 * Pre-faults part of a vector's reserved capacity by writing one byte per page through a volatile
 * pointer, so the stores are kept and later sample writes find the memory mapped.
 */
#include "io/sample_reserve.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace korvane {

void touch_reserved(std::vector<float>& buffer, std::size_t lo, std::size_t hi) {
  hi = std::min(hi, buffer.capacity());
  if (lo >= hi) return;
  static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  auto* bytes = reinterpret_cast<volatile unsigned char*>(buffer.data());
  for (std::size_t at = lo * sizeof(float); at < hi * sizeof(float); at += page) bytes[at] = 0;
}

}  // namespace korvane
