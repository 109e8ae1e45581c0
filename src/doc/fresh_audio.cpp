#include "doc/fresh_audio.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "doc/huge_pages.h"
#include "doc/sample_reserve.h"
#include "doc/thread_parts.h"

namespace korvane {

namespace {

// Below this many fresh samples over all buffers, the pool's threads cost
// more than they spare.
constexpr uint64_t kPoolSamples = uint64_t{1} << 20;

// Filling up to an eighth with zeros first costs little next to the pass
// that writes the samples.
bool mostly_held(const std::vector<float>& b, uint64_t size, uint64_t room) {
  return b.capacity() >= room && b.size() >= size - size / 8;
}

}  // namespace

void size_fresh(std::span<const FreshSize> buffers, ThreadPool* pool) { fill_fresh(buffers, pool, {}); }

void grow_mapped(const std::vector<std::vector<float>*>& buffers, const std::vector<uint64_t>& sizes, ThreadPool* pool,
                 const std::function<void(std::size_t i, uint64_t size)>& grown, const std::function<void()>& then) {
  const unsigned threads = parts_for(pool);
  if (threads < 2) {
    for (std::size_t i = 0; i < buffers.size(); ++i) {
      buffers[i]->resize(sizes[i]);
      if (grown) grown(i, sizes[i]);
    }
    if (then) then();
    return;
  }
  uint64_t longest = 0;
  for (uint64_t n : sizes) longest = std::max(longest, n);
  StretchMapper mapper(buffers, longest);
  // Growers come first: parts are taken in order and a grower waits only
  // for a stretch being mapped, so every part that waits waits on one
  // already running.
  const auto growers = static_cast<unsigned>(buffers.size());
  const unsigned parts = growers + (threads > growers ? threads - growers : 1u);
  std::atomic<unsigned> started{0};
  pool->run(parts, [&](unsigned part) {
    if (part >= growers) {
      while (mapper.map_next()) {
      }
      if (then) then();
      return;
    }
    started.fetch_add(1, std::memory_order_relaxed);
    std::vector<float>& b = *buffers[part];
    std::size_t claimed = 0;
    for (uint64_t end = 0; end < sizes[part];) {
      end = std::min<uint64_t>(sizes[part], end + StretchMapper::kStretch);
      mapper.claim(part, claimed, end - 1);
      b.resize(end);  // within the room: never moves
      if (grown) grown(part, end);
    }
    // A grower done joins `then` only once every grower runs: otherwise its
    // thread is wanted for a grower still waiting to be taken.
    if (then && started.load(std::memory_order_relaxed) == growers) then();
  });
}

void fill_fresh(std::span<const FreshSize> buffers, ThreadPool* pool, const FreshWrite& write) {
  std::vector<std::vector<float>*> grown;
  std::vector<uint64_t> sizes;
  std::vector<std::size_t> index;
  std::vector<float*> into;  // each grown buffer's room: growing within it never moves it
  uint64_t fresh = 0;
  for (std::size_t i = 0; i < buffers.size(); ++i) {
    std::vector<float>& b = *buffers[i].buffer;
    const uint64_t size = buffers[i].size;
    const uint64_t room = std::max(buffers[i].room, size);
    if (mostly_held(b, size, room)) {
      b.resize(size);
      float* held = b.data();
      if (write) run_in_parts(pool, size, [&](uint64_t lo, uint64_t hi) { write(i, lo, hi, held + lo); });
      continue;
    }
    if (b.capacity() < room) {
      std::vector<float>().swap(b);  // the old memory goes before the new is mapped
      reserve_samples(b, room);
    }
    b.clear();
    grown.push_back(&b);
    sizes.push_back(size);
    index.push_back(i);
    into.push_back(b.data());
    fresh += size;
  }
  if (grown.empty()) return;
  if (fresh < kPoolSamples) pool = nullptr;
  if (!write) {
    grow_mapped(grown, sizes, pool, {}, {});
    return;
  }
  // Ranges of every buffer in turn, taken in order by whichever part is
  // free, each once its buffer is sized past it.
  constexpr uint64_t kRange = StretchMapper::kStretch / 2;
  uint64_t longest = 0;
  for (uint64_t n : sizes) longest = std::max(longest, n);
  const uint64_t ranges = (longest + kRange - 1) / kRange * grown.size();
  const std::unique_ptr<std::atomic<uint64_t>[]> sized(new std::atomic<uint64_t>[grown.size()]);
  for (std::size_t k = 0; k < grown.size(); ++k) sized[k].store(0, std::memory_order_relaxed);
  std::atomic<uint64_t> next{0};
  grow_mapped(
      grown, sizes, pool, [&](std::size_t k, uint64_t size) { sized[k].store(size, std::memory_order_release); },
      [&] {
        for (uint64_t r; (r = next.fetch_add(1, std::memory_order_relaxed)) < ranges;) {
          const std::size_t k = r % grown.size();
          const uint64_t lo = r / grown.size() * kRange, hi = std::min(lo + kRange, sizes[k]);
          if (lo >= hi) continue;
          while (sized[k].load(std::memory_order_acquire) < hi) std::this_thread::yield();
          write(index[k], lo, hi, into[k] + lo);
        }
      });
}

void move_to_room(std::vector<float>& buffer, uint64_t room, ThreadPool* pool) {
  if (buffer.capacity() >= room) return;
  std::vector<float> moved;
  const FreshSize to{&moved, buffer.size(), room};
  size_fresh(std::span<const FreshSize>(&to, 1), pool);
  const float* from = buffer.data();
  float* into = moved.data();
  run_in_parts(pool, buffer.size(), [&](uint64_t lo, uint64_t hi) { std::copy(from + lo, from + hi, into + lo); });
  buffer.swap(moved);
}

void size_fresh(std::vector<float>& buffer, uint64_t size, ThreadPool* pool) {
  const FreshSize one{&buffer, size, size};
  size_fresh(std::span<const FreshSize>(&one, 1), pool);
}

bool size_fresh_step(std::vector<float>& buffer, uint64_t size) {
  if (buffer.capacity() < size) {
    std::vector<float>().swap(buffer);
    reserve_samples(buffer, size);
  }
  if (buffer.size() >= size) return false;
  const uint64_t end = std::min<uint64_t>(size, buffer.size() + StretchMapper::kStretch);
  touch_reserved(buffer, buffer.size(), end);
  buffer.resize(end);  // within the room: never moves
  return end < size;
}

}  // namespace korvane
