#pragma once
// Large buffers of fresh memory: filling hundreds of megabytes of it
// otherwise spends most of its time in page faults.
#include <cstddef>
#include <vector>

namespace korvane {

// Asks for the whole huge pages inside [data, data + bytes) to be backed by
// huge pages where the system allows it; a refusal changes nothing.
void advise_huge_pages(const void* data, std::size_t bytes);

// Whether memory advised for huge pages gets them here: the system's mode
// is "always" or "madvise" and this process has not turned them off.
bool huge_pages_in_effect();

// Reserves room for n entries (samples, or their peaks) and asks for that
// room to be backed by huge pages.
template <class T>
void reserve_samples(std::vector<T>& buffer, std::size_t n) {
  buffer.reserve(n);
  advise_huge_pages(buffer.data(), buffer.capacity() * sizeof(T));
}

}  // namespace korvane
