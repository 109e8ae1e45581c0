#pragma once
// New channels written on the pool's threads without a pass of their own
// that zero-fills them first.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "doc/sample_doc.h"
#include "doc/thread_pool.h"

namespace korvane {

struct GrowFill {
  std::vector<uint64_t> lengths;  // each channel's length
  uint64_t range = 1;             // frames a fill call covers (the last one fewer)
  // Writes frames [lo, hi) of every channel that reaches lo, each only below
  // its length, channel c's first sample at into[c]; called once for each
  // range, never for two at once with the same frames.
  std::function<void(uint64_t lo, uint64_t hi, const std::vector<float*>& into)> fill;
};

// Sizes every channel of `out` to its length in fresh memory (reserved
// whole, huge pages advised) and fills it. A vector's new samples must be
// zero-filled before they are written, and only one thread at a time may
// grow it: so one part a channel grows it a stretch at a time while every
// other part maps memory in ahead of the growing (grow_mapped,
// doc/fresh_audio.h) and then takes the ranges in turn, each once every
// channel is grown past it. Without a pool of two threads or more, the
// channels are sized first and the ranges filled in order. Throws
// std::bad_alloc, before anything changes, where the fresh memory does not
// fit (check_fresh_room).
void grow_and_fill(ChannelBuffers& out, const GrowFill& job, ThreadPool* pool);

}  // namespace korvane
