#pragma once
// Spare buffers made ahead of the edit that needs them: once a long
// document has opened, a thread of its own at the lowest priority maps in
// fresh memory of the document's size, so that the first edit writes into
// memory already there instead of paying for every page of it (many times
// the copy itself, and far more under a hypervisor). Window thread only; the
// thread it starts touches nothing else.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace korvane {

class SpareWarming {
 public:
  SpareWarming() = default;
  ~SpareWarming() { cancel(); }
  SpareWarming(const SpareWarming&) = delete;
  SpareWarming& operator=(const SpareWarming&) = delete;

  // Starts making one buffer of each size (any earlier warming is dropped).
  void start(std::vector<uint64_t> sizes);
  // Whether buffers are made or being made.
  bool any() const { return state_ != nullptr; }
  // Whether the thread is still making them.
  bool running() const { return state_ && !state_->done.load(std::memory_order_acquire); }
  // The memory the buffers take once made.
  uint64_t bytes() const;
  size_t count() const { return state_ ? state_->sizes.size() : 0; }
  // The buffers as far as they are made (one not begun is left out): the
  // thread stops after the stretch it is mapping.
  std::vector<std::vector<float>> take();
  // Stops the thread and frees the buffers.
  void cancel() { take(); }

 private:
  struct State {
    std::vector<uint64_t> sizes;
    std::mutex mutex;  // held by the thread while it maps a stretch
    std::vector<std::vector<float>> buffers;
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
  };
  std::shared_ptr<State> state_;  // shared with the thread
};

}  // namespace korvane
