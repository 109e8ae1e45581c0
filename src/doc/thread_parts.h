#pragma once
// Splitting a long job over n items into parts for the pool's threads.
#include <cstdint>
#include <functional>

#include "doc/thread_pool.h"

namespace korvane {

// The parts a job over n items splits into on `pool`: one a thread, but
// none shorter than min_part items, and at least one.
unsigned parts_for(const ThreadPool* pool, uint64_t n, uint64_t min_part);

// Calls f(lo, hi) over near-equal parts [lo, hi) of [0, n): one a thread of
// the pool, none shorter than 2^20 items (one part for less).
void run_in_parts(ThreadPool* pool, uint64_t n, const std::function<void(uint64_t lo, uint64_t hi)>& f);

}  // namespace korvane
