#include "doc/sample_reserve.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

// Linux 5.14 and later; older kernels refuse it with EINVAL.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace korvane {

namespace {

// Cleared the first time the kernel does not know MADV_POPULATE_WRITE.
std::atomic<bool> g_populate_known{true};

}  // namespace

void touch_reserved(std::vector<float>& buffer, std::size_t lo, std::size_t hi) {
  hi = std::min(hi, buffer.capacity());
  if (lo >= hi) return;
  static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  // Every page holding a byte of the range belongs to the buffer's mapping.
  const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data() + lo) & ~(page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(buffer.data() + hi) + page - 1) & ~(page - 1);
  // Where huge pages are in effect, a write faults in a whole one under a
  // lock of the mapping's own; the kernel's populating holds the lock of the
  // whole address space for each range instead, so that every thread that
  // maps or protects memory meanwhile (a window loading its libraries while
  // a file named on the command line is read) waits for it. Small pages
  // need it: a fault for every page costs several times as much.
  if (!huge_pages_in_effect() && g_populate_known.load(std::memory_order_relaxed) &&
      ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE) != 0 && errno == EINVAL)
    g_populate_known.store(false, std::memory_order_relaxed);
  // A byte of every page is written as well: under a hypervisor that keeps
  // its own copy of the page tables, the first write through this mapping
  // costs as much again as the fault, and it is paid here rather than by
  // the thread writing the samples. Elsewhere it costs next to nothing.
  auto* bytes = reinterpret_cast<volatile unsigned char*>(buffer.data());
  for (std::size_t at = lo * sizeof(float); at < hi * sizeof(float); at += page) bytes[at] = 0;
}

StretchMapper::StretchMapper(std::vector<std::vector<float>*> buffers, std::size_t frames, std::size_t lead)
    : buffers_(std::move(buffers)),
      frames_(frames),
      count_((frames + kStretch - 1) / kStretch * buffers_.size()),
      owners_(new std::atomic<uint8_t>[count_]),
      lead_(lead) {
  for (const auto* b : buffers_) starts_.push_back(b->size());
  // Stretches wholly below a buffer's size are its writer's already.
  for (std::size_t i = 0; i < count_; ++i) {
    const bool held = (i / buffers_.size() + 1) * kStretch <= starts_[i % buffers_.size()];
    owners_[i].store(held ? kWritten : kFree, std::memory_order_relaxed);
  }
}

void StretchMapper::map(std::size_t index) {
  const std::size_t c = index % buffers_.size();
  const std::size_t lo = index / buffers_.size() * kStretch;
  touch_reserved(*buffers_[c], std::max(lo, starts_[c]), std::min(lo + kStretch, frames_));
}

bool StretchMapper::map_next() {
  for (std::size_t i; !stopped_.load(std::memory_order_relaxed) &&
                      (i = next_.fetch_add(1, std::memory_order_relaxed)) < count_;) {
    while (i / buffers_.size() >= claimed_.load(std::memory_order_relaxed) + std::min(lead_, count_)) {
      if (stopped_.load(std::memory_order_relaxed)) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (map_taken(i)) return true;
  }
  return false;
}

bool StretchMapper::map_taken(std::size_t i) {
  uint8_t was = kFree;
  if (!owners_[i].compare_exchange_strong(was, kMapping, std::memory_order_acq_rel)) return false;
  map(i);
  owners_[i].store(kWritten, std::memory_order_release);
  owners_[i].notify_all();  // a writer may be waiting for it
  return true;
}

bool StretchMapper::map_one_now() {
  for (std::size_t i = next_.load(std::memory_order_relaxed); !stopped_.load(std::memory_order_relaxed) && i < count_;) {
    if (i / buffers_.size() >= claimed_.load(std::memory_order_relaxed) + std::min(lead_, count_)) return false;
    if (!next_.compare_exchange_weak(i, i + 1, std::memory_order_relaxed)) continue;
    if (map_taken(i)) return true;
    i = next_.load(std::memory_order_relaxed);
  }
  return false;
}

void StretchMapper::claim(std::size_t c, std::size_t& claimed, std::size_t last) {
  for (; claimed <= last / kStretch; ++claimed) {
    const std::size_t index = claimed * buffers_.size() + c;
    if (index >= count_) break;  // past the room: the writer's own faults
    uint8_t was = kFree;
    if (owners_[index].compare_exchange_strong(was, kWritten, std::memory_order_acq_rel)) {
      map(index);
      continue;
    }
    // A mapping thread has it: rather than spin, map one further ahead
    // meanwhile, or sleep until it is done.
    while (owners_[index].load(std::memory_order_acquire) != kWritten)
      if (!map_one_now()) owners_[index].wait(kMapping, std::memory_order_acquire);
  }
  for (std::size_t was = claimed_.load(std::memory_order_relaxed);
       was < claimed && !claimed_.compare_exchange_weak(was, claimed, std::memory_order_relaxed);) {
  }
}

}  // namespace korvane
