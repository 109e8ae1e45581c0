#pragma once
// Sizing the channel buffers of a file being read.
#include <cstddef>
#include <vector>

namespace korvane {

// Asks for the whole huge pages inside [data, data + bytes) to be backed by
// huge pages where the system allows it; a refusal changes nothing.
void advise_huge_pages(const void* data, std::size_t bytes);

// Reserves room for n entries (samples, or their block peaks). A large
// buffer is asked to be backed by huge pages: filling hundreds of megabytes
// of fresh memory otherwise spends most of its time in page faults.
template <class T>
void reserve_samples(std::vector<T>& buffer, std::size_t n) {
  buffer.reserve(n);
  advise_huge_pages(buffer.data(), buffer.capacity() * sizeof(T));
}

// Maps in the memory of samples [lo, hi) of the buffer's reserved room (the
// whole pages inside it) without waiting for first writes to fault them in.
// Threads that each populate their own range share the cost of fresh memory
// that a single later write would otherwise pay alone. Changes no value; a
// system that cannot do it leaves the pages to fault in later.
void populate_samples(std::vector<float>& buffer, std::size_t lo, std::size_t hi);

}  // namespace korvane
