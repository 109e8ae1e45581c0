#pragma once
// The global operator new of the test programs that watch their allocations
// (tests/support/replaced_new.cpp, added to those programs only): each plain
// allocation is shown to the watch, which may count it or make it fail as
// a machine short of memory would.
#include <cstddef>

namespace korvane::test {

// Called with the size of every plain allocation, on the thread making it;
// false fails it (std::bad_alloc, or null for the nothrow forms).
using AllocationWatch = bool (*)(std::size_t bytes);
void watch_allocations(AllocationWatch watch);  // null: none

// While one lives, every single allocation of at least `bytes` fails.
class FailingAllocations {
 public:
  explicit FailingAllocations(std::size_t bytes);
  ~FailingAllocations();
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;
};

}  // namespace korvane::test
