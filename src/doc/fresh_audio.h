#pragma once
// Fresh memory for audio, made the way a file's open makes it: reserved at
// once (huge pages advised), mapped in by many threads ahead of the one that
// sizes each buffer, so that the writers that follow write into memory that
// is already there and split their work across the pool. A single thread
// growing a buffer into fresh small pages costs many times the copy.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "doc/thread_pool.h"

namespace korvane {

struct FreshSize {
  std::vector<float>* buffer = nullptr;
  uint64_t size = 0;  // samples it holds afterwards
  uint64_t room = 0;  // samples it has memory for (raised to size)
};

// Makes every buffer hold `size` samples with memory for `room`, its samples
// to be written over: a buffer that already holds most of them keeps its
// memory (and, below its old size, its old samples); any other is emptied
// and sized in fresh memory (a buffer without the room gets new memory, its
// old freed first), its samples zero. Long audio is sized on the pool: one
// thread a buffer grows it while the others map its memory in ahead.
void size_fresh(std::span<const FreshSize> buffers, ThreadPool* pool);

// The core of size_fresh, fill_fresh and grow_and_fill (doc/grow_fill.h):
// grows every buffer, empty with its room reserved, to sizes[i] on the pool.
// One part a buffer grows it a stretch at a time, each stretch mapped in
// first (by the part itself or by a thread that mapped it ahead), telling
// grown(i, size) after each; every other part maps stretches in ahead, all
// buffers in turn. Every part then runs `then` (when set), a grower only
// once every grower has started: `then` may wait for any buffer's growing.
// Without a pool of two threads, the buffers are sized in turn, then `then`
// runs.
void grow_mapped(const std::vector<std::vector<float>*>& buffers, const std::vector<uint64_t>& sizes, ThreadPool* pool,
                 const std::function<void(std::size_t i, uint64_t size)>& grown, const std::function<void()>& then);

// Writes samples [lo, hi) of buffer i's new audio at `into`.
using FreshWrite = std::function<void(std::size_t i, uint64_t lo, uint64_t hi, float* into)>;

// size_fresh with the samples then written by `write`, in parts on the pool.
// Where buffers are sized in fresh memory, the parts write each stretch as
// soon as it is sized, while the sizing and the mapping go on ahead of them,
// instead of waiting for every buffer to be sized first. Without `write`,
// this is size_fresh.
void fill_fresh(std::span<const FreshSize> buffers, ThreadPool* pool, const FreshWrite& write);

// Moves a buffer whose room is too small into fresh memory with room for
// `room` samples (sized as size_fresh sizes), its samples copied in parts on
// the pool: a growing recording moves this way rather than by one thread
// copying into memory faulted in a page at a time.
void move_to_room(std::vector<float>& buffer, uint64_t room, ThreadPool* pool);

// size_fresh for one buffer with room for its size.
void size_fresh(std::vector<float>& buffer, uint64_t size, ThreadPool* pool);

// size_fresh for one buffer with room for its size, on the calling thread a
// stretch at a time, for work that must be able to stop between stretches:
// each call maps in and sizes the next stretch (the first gives a buffer
// without the room new memory). False once the buffer holds `size` samples.
bool size_fresh_step(std::vector<float>& buffer, uint64_t size);

}  // namespace korvane
