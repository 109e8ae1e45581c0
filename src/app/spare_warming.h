#pragma once
// Spare buffers made ahead of the edit that needs them: once a long
// document has opened, threads of their own at the lowest priority map in
// fresh memory of the document's size, so that the first edit writes into
// memory already there instead of paying for every page of it (many times
// the copy itself, and far more under a hypervisor). They are made only
// where they fit under the memory the window may use (memory_room,
// platform/memory_room.h) with a margin, and given back when that shrinks
// while they are made: memory made ahead must never be what gets the window
// killed by its cgroup or pushes the machine into swap. Window thread only;
// the threads it starts touch nothing else.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace korvane {

class SpareWarming {
 public:
  // What the window may still use, bytes (none: nothing says, and nothing
  // is made ahead).
  using Room = std::function<std::optional<uint64_t>()>;
  // A try that did not fit is not made again sooner than this.
  static constexpr int64_t kRetryNs = int64_t{10} * 1'000'000'000;

  // `threads`: how many threads make the buffers (0: as many as there are
  // cores idle when they start); `retry_ns`: the wait after a try that did
  // not fit.
  explicit SpareWarming(unsigned threads = 0, int64_t retry_ns = kRetryNs) : threads_(threads), retry_ns_(retry_ns) {}
  ~SpareWarming() { cancel(); }
  SpareWarming(const SpareWarming&) = delete;
  SpareWarming& operator=(const SpareWarming&) = delete;

  // Starts making one buffer of each size (any earlier warming is dropped)
  // where `room` leaves twice their size, unless a try that did not fit was
  // let go less than kRetryNs ago. While they are made, they are given back
  // once `room` no longer leaves what is still to be made and a quarter.
  void start(std::vector<uint64_t> sizes, Room room);
  // Whether buffers are made or being made.
  bool any() const { return count() > 0; }
  // Whether the threads are still making them.
  bool running() const { return state_ && !state_->done.load(std::memory_order_acquire); }
  // The memory the buffers take once made (counted while they are made);
  // none once they did not fit and were let go.
  uint64_t bytes() const;
  size_t count() const;
  // The buffers as far as they are made (one not begun is left out): the
  // threads stop after the stretches they are mapping.
  std::vector<std::vector<float>> take();
  // Stops the threads and frees the buffers.
  void cancel() { take(); }

 private:
  struct State {
    std::vector<uint64_t> sizes;
    std::mutex mutex;  // held by the threads while they make the buffers
    std::vector<std::vector<float>> buffers;
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    // Did not fit, at the start or later: nothing is kept.
    std::atomic<bool> let_go{false};
    std::atomic<int64_t> let_go_ns{0};  // steady clock
  };
  static void make(State& state, const Room& room, unsigned threads);

  unsigned threads_;
  int64_t retry_ns_;
  std::shared_ptr<State> state_;  // shared with the threads
};

}  // namespace korvane
