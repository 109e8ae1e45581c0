/*
 * Replaces the plain global operator new and delete with malloc and free, first showing each
 * requested size to a swappable watch that may refuse it. RAII guards install the watches:
 * FailingAllocations refuses every request at or above a byte threshold, and FailingNthAllocation
 * counts requests on its own thread and refuses only the one whose count equals n.
 * UncountedAllocations nests and pauses that counting while it lives.
 */
#include "support/replaced_new.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <thread>

namespace {

// Null means no watch, so allocate_or_null goes straight to malloc.
std::atomic<korvane::test::AllocationWatch> g_watch{nullptr};
std::atomic<std::size_t> g_fail_from{SIZE_MAX};

void* allocate_or_null(std::size_t n) noexcept {
  if (auto watch = g_watch.load(std::memory_order_relaxed); watch && !watch(n)) return nullptr;
  // malloc(0) may return null, which would look like a refusal; asking for one byte keeps a
  // zero-size new non-null.
  return std::malloc(n ? n : 1);
}

void* allocate(std::size_t n) {
  if (void* p = allocate_or_null(n)) return p;
  throw std::bad_alloc();
}

// True allows the request: with a threshold of 4096, 4095 bytes pass and 4096 fail.
bool fail_large(std::size_t n) { return n < g_fail_from.load(std::memory_order_relaxed); }

std::atomic<std::thread::id> g_counted_thread{};
std::atomic<std::size_t> g_counted{0}, g_fail_at{0};
std::atomic<int> g_uncounted{0};

// Other threads and uncounted stretches pass without touching the count; otherwise the count rises
// by one and only the request that makes it equal n fails, so with n 3 the third fails and the
// fourth passes.
bool fail_nth(std::size_t) {
  if (std::this_thread::get_id() != g_counted_thread.load(std::memory_order_relaxed)) return true;
  if (g_uncounted.load(std::memory_order_relaxed) > 0) return true;
  return g_counted.fetch_add(1, std::memory_order_relaxed) + 1 != g_fail_at.load(std::memory_order_relaxed);
}

}  // namespace

namespace korvane::test {

void watch_allocations(AllocationWatch watch) { g_watch.store(watch); }

FailingAllocations::FailingAllocations(std::size_t bytes) {
  g_fail_from.store(bytes);
  watch_allocations(fail_large);
}

FailingAllocations::~FailingAllocations() {
  watch_allocations(nullptr);
  g_fail_from.store(SIZE_MAX);
}

// Count and target are reset before the watch is installed, so no request is judged against a
// previous run's values.
FailingNthAllocation::FailingNthAllocation(std::size_t n) {
  g_counted.store(0);
  g_fail_at.store(n);
  g_counted_thread.store(std::this_thread::get_id());
  watch_allocations(fail_nth);
}

FailingNthAllocation::~FailingNthAllocation() {
  watch_allocations(nullptr);
  g_counted_thread.store(std::thread::id{});
}

// True once n requests were counted, which means the n-th was refused.
bool FailingNthAllocation::failed() const { return g_counted.load() >= g_fail_at.load(); }

std::size_t FailingNthAllocation::count() const { return g_counted.load(); }

UncountedAllocations::UncountedAllocations() { g_uncounted.fetch_add(1); }

UncountedAllocations::~UncountedAllocations() { g_uncounted.fetch_sub(1); }

}  // namespace korvane::test

// Every plain form is replaced, so that each pointer goes back the way it
// came (the sanitizer's own forms would take the rest); the aligned forms
// stay the library's, paired among themselves.
void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate_or_null(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate_or_null(n); }
// GCC sees free() inside operator delete and takes it for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
// Every delete form frees with free, matching the malloc behind each replaced new; the sized forms
// ignore the size.
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop
