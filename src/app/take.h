#pragma once
// One kept take.
#include <cstdint>

#include "doc/sample_doc.h"

namespace korvane {

struct Take {
  DocPtr doc;
  uint32_t number = 0;
  bool modified = false;  // changed since the project was last saved or loaded
};

}  // namespace korvane
