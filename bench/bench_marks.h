#pragma once
// The marks of the benchmarks over many marks: evenly spaced, every fourth a
// region a fifth of the spacing long, the others plain markers; all named.
#include <cstdint>
#include <string>

#include "doc/sample_doc.h"

namespace korvane::bench {

inline Marker spaced_mark(uint64_t n, uint64_t spacing) {
  Marker m;
  m.pos = n * spacing;
  m.name = (n % 4 == 0 ? "Region " : "Marker ") + std::to_string(n + 1);
  if (n % 4 == 0) m.end = m.pos + spacing / 5;
  return m;
}

}  // namespace korvane::bench
