#pragma once
// Input frames on their way to the output while monitoring. A ring of fixed
// room made on the window thread, so neither audio thread allocates; when
// the ring is full the oldest frames give way, as the output would cut an
// overlong backlog back to the newest frames anyway.
#include <cstddef>
#include <vector>

namespace korvane {

struct StereoFrame {
  float left = 0.0f;
  float right = 0.0f;
};

class MonitorQueue {
 public:
  static constexpr size_t kDefaultCapacity = size_t{1} << 17;

  explicit MonitorQueue(size_t capacity = kDefaultCapacity);

  size_t size() const { return count_; }
  size_t capacity() const { return ring_.size(); }
  bool empty() const { return count_ == 0; }
  // The i-th oldest frame, i < size(); the output reads ahead without taking.
  const StereoFrame& at(size_t i) const {
    size_t k = head_ + i;
    return ring_[k >= ring_.size() ? k - ring_.size() : k];
  }

  void push_back(const StereoFrame* frames, size_t n) noexcept;
  // Moves up to n frames from the front into out; returns how many.
  size_t pop_front(StereoFrame* out, size_t n) noexcept;
  // Drops the oldest frames so that at most n remain.
  void keep_newest(size_t n) noexcept;
  void clear() noexcept;

 private:
  std::vector<StereoFrame> ring_;
  size_t head_ = 0;  // index of the oldest frame
  size_t count_ = 0;
};

}  // namespace korvane
