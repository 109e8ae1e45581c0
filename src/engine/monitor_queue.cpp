/*
 * Keeps a fixed ring of stereo frames in which head_ and count_ mark the live span: pushing past
 * capacity first drops the oldest frames, and popping takes frames from the front.
 */
#include "engine/monitor_queue.h"

#include <algorithm>

namespace korvane {

// Capacity is raised to at least one, because every modulo by the ring size would divide by zero
// on an empty ring.
MonitorQueue::MonitorQueue(size_t capacity) : ring_(std::max<size_t>(capacity, 1)) {}

void MonitorQueue::push_back(const StereoFrame* frames, size_t n) noexcept {
  const size_t cap = ring_.size();
  if (n > cap) {  // only the newest cap frames can stay
    frames += n - cap;
    n = cap;
  }
  // Room for n frames is made before writing, so count_ never exceeds the capacity.
  if (count_ + n > cap) keep_newest(cap - n);
  size_t tail = (head_ + count_) % cap;
  for (size_t i = 0; i < n; ++i) {
    ring_[tail] = frames[i];
    tail = tail + 1 == cap ? 0 : tail + 1;
  }
  count_ += n;
}

size_t MonitorQueue::pop_front(StereoFrame* out, size_t n) noexcept {
  const size_t cap = ring_.size();
  n = std::min(n, count_);
  for (size_t i = 0; i < n; ++i) {
    out[i] = ring_[head_];
    head_ = head_ + 1 == cap ? 0 : head_ + 1;
  }
  count_ -= n;
  return n;
}

void MonitorQueue::keep_newest(size_t n) noexcept {
  if (count_ <= n) return;
  head_ = (head_ + (count_ - n)) % ring_.size();
  count_ = n;
}

void MonitorQueue::clear() noexcept {
  head_ = 0;
  count_ = 0;
}

}  // namespace korvane
