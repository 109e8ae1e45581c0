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
  std::vector<uint64_t> lengths;  // each channel's length, its memory already reserved
  uint64_t range = 1;             // frames a fill call covers (the last one fewer)
  // Writes frames [lo, hi) of every channel that reaches lo, each only below
  // its length; called once for each range, never for two at once with the
  // same frames.
  std::function<void(uint64_t lo, uint64_t hi)> fill;
  // When set, maps in channel c's memory for frames [lo, hi) ahead of it
  // being grown (faults taken by many threads instead of one a channel).
  std::function<void(std::size_t c, uint64_t lo, uint64_t hi)> map_in;
};

// Sizes every channel of `out` to its length and fills it. A vector's new
// samples must be zero-filled before they are written, and only one thread
// at a time may grow it: so one part a channel grows it a stretch at a time,
// telling how far it is, while every other part maps in memory ahead of the
// growing (where asked) and then takes the ranges in turn, each once every
// channel is grown past it. Without a pool of two threads or more, the
// channels are sized first and the ranges filled in order.
void grow_and_fill(ChannelBuffers& out, const GrowFill& job, ThreadPool* pool);

}  // namespace korvane
