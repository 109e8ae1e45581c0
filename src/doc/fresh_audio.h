#pragma once
// Fresh memory for audio, made the way a file's open makes it: reserved at
// once (huge pages advised), mapped in by many threads ahead of the one that
// sizes each buffer, so that the writers that follow write into memory that
// is already there and split their work across the pool. A single thread
// growing a buffer into fresh small pages costs many times the copy.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "doc/sample_reserve.h"
#include "doc/thread_pool.h"

namespace korvane {

struct FreshSize {
  std::vector<float>* buffer = nullptr;
  uint64_t size = 0;  // samples it holds afterwards
  uint64_t room = 0;  // samples it has memory for (raised to size)
};

// The bytes of fresh memory that may still be made (none: nothing says),
// asked before large buffers are sized. The program sets it once from what
// the system and its cgroup leave it; tests set their own.
using FreshRoom = std::function<std::optional<uint64_t>()>;
// Fresh memory below this is made without asking what is left: small
// buffers come and go all the time.
inline constexpr uint64_t kFreshRoomAskBytes = uint64_t{64} << 20;
// What is kept free beside large fresh audio: the window's frames, its
// peaks and caches, the rest of the system.
inline constexpr uint64_t kFreshRoomMargin = uint64_t{64} << 20;
void set_fresh_room(FreshRoom room);
// What FreshRoom says now (none without one).
std::optional<uint64_t> fresh_room_left();
// Throws std::bad_alloc when `bytes` of fresh memory (a large amount) would
// not leave a margin under what FreshRoom says: where a cgroup limits the
// process, going past it gets the process killed, not an allocation refused.
void check_fresh_room(uint64_t bytes);

// Makes every buffer hold `size` samples with memory for `room`, its samples
// to be written over: a buffer with the room keeps its memory and, below its
// old size, its old samples, and grows the rest (a spare buffer partly made
// ahead keeps what is made); one without it gets new memory (its old freed
// first). New samples are zero. Long audio is sized on the pool: one thread
// a buffer grows it while the others map its memory in ahead. Throws
// std::bad_alloc, before anything changes, where the fresh memory does not
// fit (check_fresh_room).
void size_fresh(std::span<const FreshSize> buffers, ThreadPool* pool);

// The core of size_fresh, fill_fresh and grow_and_fill (doc/grow_fill.h):
// grows every buffer, its room reserved, from its size to sizes[i] on the
// pool. One part a buffer grows it a stretch at a time, each stretch mapped
// in first (by the part itself or by a thread that mapped it ahead), telling
// grown(i, size) after each; every other part maps stretches in ahead, all
// buffers in turn. Every part then runs `then` (when set), a grower only
// once every grower has started: `then` may wait for any buffer's growing.
// Without a pool of two threads, the buffers are sized in turn, then `then`
// runs. Once `stop` is set, every part ends its stretch and grows or maps
// no further (the buffers hold what they have grown); `then` still runs.
void grow_mapped(const std::vector<std::vector<float>*>& buffers, const std::vector<uint64_t>& sizes, ThreadPool* pool,
                 const std::function<void(std::size_t i, uint64_t size)>& grown, const std::function<void()>& then,
                 const std::atomic<bool>* stop = nullptr);

// Fresh memory mapped in ahead of one writer that appends to the buffers
// within their reserved room (a decoder, which can only go in order): its
// own threads map the room in, stretch by stretch, at most `lead` stretches
// ahead of the writer, and the writer claims each stretch before it writes
// there. A room that a header promised may never be written; mapped in, it
// would be held. Stopped before a buffer can grow past its room.
class MapAhead {
 public:
  MapAhead(std::vector<std::vector<float>*> buffers, std::size_t frames, unsigned threads, std::size_t lead);
  ~MapAhead() { finish(); }
  MapAhead(const MapAhead&) = delete;
  MapAhead& operator=(const MapAhead&) = delete;

  // Before every buffer is written up to sample `end` (exclusive): false
  // when that passes the room, after the threads have stopped.
  bool before_write(std::size_t end);
  // Stops the threads once they have mapped the stretch they are at.
  void finish();

 private:
  StretchMapper mapper_;
  std::size_t frames_;
  std::vector<std::size_t> claimed_;
  std::vector<std::thread> threads_;
};

// Writes samples [lo, hi) of buffer i's new audio at `into`.
using FreshWrite = std::function<void(std::size_t i, uint64_t lo, uint64_t hi, float* into)>;

// size_fresh with the samples then written by `write`, in parts on the pool.
// The parts write what a buffer held at once and each stretch of its fresh
// memory as soon as it is sized, while the sizing and the mapping go on
// ahead of them, instead of waiting for every buffer to be sized first.
// Without `write`, this is size_fresh.
void fill_fresh(std::span<const FreshSize> buffers, ThreadPool* pool, const FreshWrite& write);

// Moves a buffer whose room is too small into fresh memory with room for
// `room` samples (sized as size_fresh sizes), its samples copied in parts on
// the pool: a growing recording moves this way rather than by one thread
// copying into memory faulted in a page at a time.
void move_to_room(std::vector<float>& buffer, uint64_t room, ThreadPool* pool);

// size_fresh for one buffer with room for its size.
void size_fresh(std::vector<float>& buffer, uint64_t size, ThreadPool* pool);


}  // namespace korvane
