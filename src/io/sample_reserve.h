#pragma once
// Sizing the channel buffers of a file being read (reserve_samples:
// doc/huge_pages.h).
#include <cstddef>
#include <vector>

#include "doc/huge_pages.h"

namespace korvane {

// Maps in the memory of samples [lo, hi) of the buffer's reserved room (the
// whole pages inside it) without waiting for first writes to fault them in.
// Threads that each populate their own range share the cost of fresh memory
// that a single later write would otherwise pay alone. Changes no value; a
// system that cannot do it leaves the pages to fault in later.
void populate_samples(std::vector<float>& buffer, std::size_t lo, std::size_t hi);

}  // namespace korvane
