#pragma once
// Sizing the channel buffers of a file being read (reserve_samples:
// doc/huge_pages.h).
#include <cstddef>
#include <vector>

#include "doc/huge_pages.h"

namespace korvane {

// Maps in the memory of samples [lo, hi) of the buffer's reserved room,
// past its size, by writing a byte of every page in it: threads that each
// touch their own range share the cost of fresh memory that a single later
// write would otherwise pay alone, each fault taken without holding up
// threads that map or unmap memory meanwhile. Nothing may write those
// samples while they are touched.
void touch_reserved(std::vector<float>& buffer, std::size_t lo, std::size_t hi);

}  // namespace korvane
