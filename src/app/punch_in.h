#pragma once
// The running punch-in. Its fields arrive with the punch-in itself; until
// then only its presence matters (edits are refused while one runs) and the
// canvas shades the part already written.
#include <cstdint>

namespace korvane {

struct PunchInSession {
  uint64_t punch_start = 0;
  uint64_t spliced_to = 0;  // recorded audio is in the document up to here
};

}  // namespace korvane
