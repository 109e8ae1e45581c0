#include "doc/grow_fill.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace korvane {

namespace {

// Frames a grower adds at a time, and a part maps in at a time.
constexpr uint64_t kGrowStretch = uint64_t{1} << 18;
constexpr uint64_t kMapStretch = uint64_t{1} << 22;

}  // namespace

void grow_and_fill(ChannelBuffers& out, const GrowFill& job, ThreadPool* pool) {
  const std::size_t channels = out.size();
  // Each channel made the caller's own before any thread grows it.
  std::vector<std::vector<float>*> dst(channels);
  for (std::size_t c = 0; c < channels; ++c) dst[c] = &out.write(c);
  const uint64_t range = std::max<uint64_t>(job.range, 1);
  uint64_t longest = 0;
  for (std::size_t c = 0; c < channels; ++c) longest = std::max(longest, job.lengths[c]);
  const uint64_t ranges = (longest + range - 1) / range;
  const unsigned threads = pool ? pool->threads() : 1;
  if (threads < 2 || ranges < 2) {
    for (std::size_t c = 0; c < channels; ++c) dst[c]->resize(job.lengths[c]);
    for (uint64_t lo = 0; lo < longest; lo += range) job.fill(lo, std::min(lo + range, longest));
    return;
  }

  const std::unique_ptr<std::atomic<uint64_t>[]> grown(new std::atomic<uint64_t>[channels]);
  for (std::size_t c = 0; c < channels; ++c) grown[c].store(0, std::memory_order_relaxed);
  std::atomic<uint64_t> next_map{0}, next_range{0};
  const uint64_t map_stretches = job.map_in ? (longest + kMapStretch - 1) / kMapStretch * channels : 0;

  auto grow = [&](std::size_t c) {
    const uint64_t length = job.lengths[c];
    for (uint64_t size = 0; size < length;) {
      size = std::min(size + kGrowStretch, length);
      dst[c]->resize(size);  // within the reserved memory: never moves
      grown[c].store(size, std::memory_order_release);
    }
  };
  auto grown_past = [&](uint64_t hi) {
    for (std::size_t c = 0; c < channels; ++c)
      if (grown[c].load(std::memory_order_acquire) < std::min(hi, job.lengths[c])) return false;
    return true;
  };
  auto work = [&] {
    // Memory is mapped in from the start, stretches of all channels in turn,
    // so the growers find it in place.
    for (uint64_t i; (i = next_map.fetch_add(1, std::memory_order_relaxed)) < map_stretches;) {
      const std::size_t c = i % channels;
      const uint64_t lo = i / channels * kMapStretch;
      if (lo < job.lengths[c]) job.map_in(c, lo, std::min(lo + kMapStretch, job.lengths[c]));
    }
    for (uint64_t i; (i = next_range.fetch_add(1, std::memory_order_relaxed)) < ranges;) {
      const uint64_t lo = i * range, hi = std::min(lo + range, longest);
      while (!grown_past(hi)) std::this_thread::yield();
      job.fill(lo, hi);
    }
  };
  // Growers come first: parts are taken in order and a grower waits for
  // nothing, so every part that waits waits on one already running.
  const auto grower_parts = static_cast<unsigned>(channels);
  const unsigned parts = grower_parts + (threads > grower_parts ? threads - grower_parts : 1u);
  pool->run(parts, [&](unsigned part) {
    if (part < grower_parts)
      grow(part);
    else
      work();
  });
}

}  // namespace korvane
