#pragma once
// Markers and regions for the document tests.
#include <cstdint>
#include <string>

#include "doc/sample_doc.h"

namespace korvane::test {

inline Marker plain(uint64_t pos, std::string name = "") {
  Marker m;
  m.pos = pos;
  m.name = std::move(name);
  return m;
}

inline Marker region(uint64_t pos, uint64_t end, std::string name = "") {
  Marker m = plain(pos, std::move(name));
  m.end = end;
  return m;
}

}  // namespace korvane::test
