#pragma once
// Sizing the channel buffers of a file being read.
#include <cstddef>
#include <vector>

namespace korvane {

// Reserves room for n samples. A large buffer is asked to be backed by huge
// pages where the system allows it: filling hundreds of megabytes of fresh
// memory otherwise spends most of its time in page faults.
void reserve_samples(std::vector<float>& buffer, std::size_t n);

}  // namespace korvane
