#include "doc/fresh_audio.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "doc/huge_pages.h"
#include "doc/sample_reserve.h"
#include "doc/thread_parts.h"

namespace korvane {

namespace {

// Below this many fresh samples over all buffers, the pool's threads cost
// more than they spare.
constexpr uint64_t kPoolSamples = uint64_t{1} << 20;

std::mutex g_room_mutex;
FreshRoom g_room;

}  // namespace

void set_fresh_room(FreshRoom room) {
  std::lock_guard hold(g_room_mutex);
  g_room = std::move(room);
}

std::optional<uint64_t> fresh_room_left() {
  FreshRoom room;
  {
    std::lock_guard hold(g_room_mutex);
    room = g_room;
  }
  return room ? room() : std::nullopt;
}

void check_fresh_room(uint64_t bytes) {
  if (bytes < kFreshRoomAskBytes) return;
  const std::optional<uint64_t> left = fresh_room_left();
  if (left && (*left < kFreshRoomMargin || *left - kFreshRoomMargin < bytes)) throw std::bad_alloc();
}

void size_fresh(std::span<const FreshSize> buffers, ThreadPool* pool) { fill_fresh(buffers, pool, {}); }

void grow_mapped(const std::vector<std::vector<float>*>& buffers, const std::vector<uint64_t>& sizes, ThreadPool* pool,
                 const std::function<void(std::size_t i, uint64_t size)>& grown, const std::function<void()>& then,
                 const std::atomic<bool>* stop) {
  auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
  // A stretch at a time from the buffer's size, the stretches aligned so
  // that every one is mapped in once.
  auto next_end = [&](std::size_t i, uint64_t end) {
    return std::min<uint64_t>(sizes[i], (end / StretchMapper::kStretch + 1) * StretchMapper::kStretch);
  };
  const unsigned threads = parts_for(pool);
  if (threads < 2) {
    for (std::size_t i = 0; i < buffers.size(); ++i) {
      std::vector<float>& b = *buffers[i];
      for (uint64_t end = b.size(); end < sizes[i] && !stopped();) {
        end = next_end(i, end);
        touch_reserved(b, b.size(), end);
        b.resize(end);  // within the room: never moves
        if (grown) grown(i, end);
      }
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
      while (!stopped() && mapper.map_next()) {
      }
      if (then) then();
      return;
    }
    started.fetch_add(1, std::memory_order_relaxed);
    std::vector<float>& b = *buffers[part];
    std::size_t claimed = 0;
    for (uint64_t end = b.size(); end < sizes[part] && !stopped();) {
      end = next_end(part, end);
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
  // Every buffer without the room gets new memory; one with it keeps what
  // it holds (up to its size: stale samples, to be written over) and grows
  // the rest.
  uint64_t fresh = 0;
  for (const FreshSize& f : buffers) {
    const uint64_t room = std::max(f.room, f.size);
    fresh += f.buffer->capacity() < room ? f.size : f.size - std::min<uint64_t>(f.buffer->size(), f.size);
  }
  check_fresh_room(fresh * sizeof(float));
  std::vector<std::vector<float>*> all;
  std::vector<uint64_t> sizes;
  for (const FreshSize& f : buffers) {
    std::vector<float>& b = *f.buffer;
    const uint64_t room = std::max(f.room, f.size);
    if (b.capacity() < room) {
      std::vector<float>().swap(b);  // the old memory goes before the new is mapped
      reserve_samples(b, room);
    }
    if (b.size() > f.size) b.resize(f.size);
    all.push_back(&b);
    sizes.push_back(f.size);
  }
  // A little fresh memory is sized here; the writes still go in parts.
  if (fresh < kPoolSamples) {
    for (std::size_t i = 0; i < all.size(); ++i) all[i]->resize(sizes[i]);
    fresh = 0;
  }
  if (!write) {
    if (fresh > 0) grow_mapped(all, sizes, pool, {}, {});
    return;
  }
  std::vector<float*> into;  // each buffer's room: growing within it never moves it
  for (auto* b : all) into.push_back(b->data());
  if (fresh == 0) {
    for (std::size_t i = 0; i < all.size(); ++i)
      run_in_parts(pool, sizes[i], [&](uint64_t lo, uint64_t hi) { write(i, lo, hi, into[i] + lo); });
    return;
  }
  // Ranges of every buffer in turn, taken in order by whichever part is
  // free, each once its buffer is sized past it: what a buffer held is
  // written at once, while the rest grows.
  constexpr uint64_t kRange = StretchMapper::kStretch / 2;
  uint64_t longest = 0;
  for (uint64_t n : sizes) longest = std::max(longest, n);
  const uint64_t ranges = (longest + kRange - 1) / kRange * all.size();
  const std::unique_ptr<std::atomic<uint64_t>[]> sized(new std::atomic<uint64_t>[all.size()]);
  for (std::size_t k = 0; k < all.size(); ++k) sized[k].store(all[k]->size(), std::memory_order_relaxed);
  std::atomic<uint64_t> next{0};
  grow_mapped(
      all, sizes, pool, [&](std::size_t k, uint64_t size) { sized[k].store(size, std::memory_order_release); },
      [&] {
        for (uint64_t r; (r = next.fetch_add(1, std::memory_order_relaxed)) < ranges;) {
          const std::size_t k = r % all.size();
          const uint64_t lo = r / all.size() * kRange, hi = std::min(lo + kRange, sizes[k]);
          if (lo >= hi) continue;
          while (sized[k].load(std::memory_order_acquire) < hi) std::this_thread::yield();
          write(k, lo, hi, into[k] + lo);
        }
      });
}

MapAhead::MapAhead(std::vector<std::vector<float>*> buffers, std::size_t frames, unsigned threads, std::size_t lead)
    : mapper_(buffers, frames, lead), frames_(frames) {
  claimed_.assign(buffers.size(), 0);
  try {
    for (unsigned i = 0; i < threads; ++i)
      threads_.emplace_back([this] {
        while (mapper_.map_next()) {
        }
      });
  } catch (const std::system_error&) {
    // Fewer threads, or none: the writer maps in the rest itself.
  }
}

bool MapAhead::before_write(std::size_t end) {
  if (end > frames_) {
    finish();
    return false;
  }
  if (end == 0) return true;
  for (std::size_t c = 0; c < claimed_.size(); ++c) mapper_.claim(c, claimed_[c], end - 1);
  return true;
}

void MapAhead::finish() {
  mapper_.stop();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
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

}  // namespace korvane
