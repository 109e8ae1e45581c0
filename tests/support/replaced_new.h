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

// While one lives, the n-th allocation made on the thread that made it fails
// (counting from 1), and only that one: the allocation-failure sweep tries
// every n in turn until an action makes fewer allocations than n.
class FailingNthAllocation {
 public:
  explicit FailingNthAllocation(std::size_t n);
  ~FailingNthAllocation();
  FailingNthAllocation(const FailingNthAllocation&) = delete;
  FailingNthAllocation& operator=(const FailingNthAllocation&) = delete;
  // The n-th allocation came and failed.
  bool failed() const;
  // Allocations made on the thread so far.
  std::size_t count() const;
};

// While one lives, allocations are neither counted nor failed: what the
// shell does between frames (handing over events) is not the action's.
class UncountedAllocations {
 public:
  UncountedAllocations();
  ~UncountedAllocations();
  UncountedAllocations(const UncountedAllocations&) = delete;
  UncountedAllocations& operator=(const UncountedAllocations&) = delete;
};

}  // namespace korvane::test
