#pragma once
// Sizing the channel buffers of a file being read (reserve_samples:
// doc/huge_pages.h), and mapping in their fresh memory ahead of the threads
// that write them.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "doc/huge_pages.h"

namespace korvane {

// Maps in the memory of samples [lo, hi) of the buffer's reserved room,
// past its size: threads that each map their own range share the cost of
// fresh memory that a single later write would otherwise pay alone. Where
// pages are small (transparent huge pages off) the kernel is asked to fault
// the whole range in at once, a fraction of the cost of a fault for every
// page; where huge pages are in effect a byte of every page is written, each
// fault bringing in a huge page (where none is free, pages come one by one).
// Nothing may write those samples while they are mapped in.
void touch_reserved(std::vector<float>& buffer, std::size_t lo, std::size_t hi);

// The reserved room of channel buffers being filled from the size each has
// when the mapper is made (the samples below it are theirs already, never
// touched), in stretches (one huge page of floats) that are each mapped in
// once: by a
// mapping thread ahead of the writers (map_next), or by the writer itself
// when it reaches one that no mapping thread has taken (claim). Every buffer
// must keep its room until the mapping threads have stopped: a buffer that
// grows past it moves.
class StretchMapper {
 public:
  static constexpr std::size_t kStretch = std::size_t{1} << 19;

  // The first `frames` samples of each buffer's reserved room, mapped at
  // most `lead` stretches ahead of the furthest the writers have claimed
  // (room a header promised may never be written, and mapped in it is held).
  StretchMapper(std::vector<std::vector<float>*> buffers, std::size_t frames,
                std::size_t lead = static_cast<std::size_t>(-1));

  // Maps in the next stretch nobody has taken, the stretches of all
  // channels in turn (waiting while it is too far ahead); false once none
  // is left or after stop().
  bool map_next();
  // Before channel c is written up to sample `last`: the stretches up to the
  // one holding it are mapped in, mapping any nobody took; while a mapping
  // thread is still at one, the caller maps the next free stretch instead,
  // or sleeps until that one is done. `claimed` counts the stretches of c the
  // caller has claimed so far (0 at first).
  void claim(std::size_t c, std::size_t& claimed, std::size_t last);
  // Mapping threads take no further stretch.
  void stop() { stopped_.store(true, std::memory_order_relaxed); }

 private:
  // Whose a stretch is: nobody's yet, a mapping thread's while it maps it in,
  // then its writer's.
  enum Owner : uint8_t { kFree, kMapping, kWritten };
  void map(std::size_t index);
  // Maps stretch i in where nobody has taken it yet; false otherwise.
  bool map_taken(std::size_t i);
  // Maps in the next stretch nobody has taken where that is within the lead,
  // without waiting; false when there is none to take now.
  bool map_one_now();

  std::vector<std::vector<float>*> buffers_;
  std::vector<std::size_t> starts_;  // each buffer's size when made
  std::size_t frames_;
  std::size_t count_;  // stretches of all channels, stretch-major
  std::unique_ptr<std::atomic<uint8_t>[]> owners_;
  std::size_t lead_;
  std::atomic<std::size_t> next_{0};
  std::atomic<std::size_t> claimed_{0};  // the most stretches of a channel claimed
  std::atomic<bool> stopped_{false};
};

}  // namespace korvane
