/*
 * Sizes every channel of a ChannelBuffers in freshly reserved memory and fills it in one pass.
 * grow_mapped grows each channel a stretch at a time and publishes each new size in a per-channel
 * atomic. Meanwhile the `then` parts take frame ranges from a shared counter and call the fill
 * once every channel has grown past that range.
 */
#include "doc/grow_fill.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "doc/fresh_audio.h"
#include "doc/huge_pages.h"

namespace korvane {

void grow_and_fill(ChannelBuffers& out, const GrowFill& job, ThreadPool* pool) {
  const std::size_t channels = out.size();
  uint64_t total = 0;
  for (uint64_t n : job.lengths) total += n;
  // Checked before any channel is touched, so a throw leaves `out` as it was.
  check_fresh_room(total * sizeof(float));
  // Each channel made the caller's own and its room reserved before any
  // thread grows it: growing within the room never moves the samples.
  std::vector<std::vector<float>*> dst(channels);
  std::vector<float*> into(channels);
  for (std::size_t c = 0; c < channels; ++c) {
    dst[c] = &out.write(c);
    std::vector<float>().swap(*dst[c]);
    reserve_samples(*dst[c], job.lengths[c]);
    // Taken after the reserve: growing within that room keeps these pointers valid.
    into[c] = dst[c]->data();
  }
  const uint64_t range = std::max<uint64_t>(job.range, 1);
  uint64_t longest = 0;
  for (std::size_t c = 0; c < channels; ++c) longest = std::max(longest, job.lengths[c]);
  // For example, longest 10 and range 4 give 3 ranges: [0,4), [4,8) and [8,10).
  const uint64_t ranges = (longest + range - 1) / range;

  const std::unique_ptr<std::atomic<uint64_t>[]> grown(new std::atomic<uint64_t>[channels]);
  for (std::size_t c = 0; c < channels; ++c) grown[c].store(0, std::memory_order_relaxed);
  std::atomic<uint64_t> next_range{0};
  auto grown_past = [&](uint64_t hi) {
    for (std::size_t c = 0; c < channels; ++c)
      if (grown[c].load(std::memory_order_acquire) < std::min(hi, job.lengths[c])) return false;
    return true;
  };
  grow_mapped(
      dst, job.lengths, ranges < 2 ? nullptr : pool,
      [&](std::size_t c, uint64_t size) { grown[c].store(size, std::memory_order_release); },
      [&] {
        for (uint64_t i; (i = next_range.fetch_add(1, std::memory_order_relaxed)) < ranges;) {
          const uint64_t lo = i * range, hi = std::min(lo + range, longest);
          while (!grown_past(hi)) std::this_thread::yield();
          job.fill(lo, hi, into);
        }
      });
}

}  // namespace korvane
