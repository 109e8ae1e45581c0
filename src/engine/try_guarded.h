#pragma once
// A value behind a lock that the audio threads only ever try once, and the
// window thread takes blocking for a short swap. std::mutex has no poisoning,
// so "busy" is the only way a try fails.
#include <mutex>
#include <utility>

namespace korvane {

template <class T>
class TryGuarded {
 public:
  TryGuarded() = default;
  explicit TryGuarded(T value) : value_(std::move(value)) {}
  TryGuarded(const TryGuarded&) = delete;
  TryGuarded& operator=(const TryGuarded&) = delete;

  // Audio side: runs f on the value when the lock is free; false when busy.
  template <class F>
  bool try_with(F&& f) noexcept {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    std::forward<F>(f)(value_);
    return true;
  }

  // Window side: waits for the lock. Keep f to a swap or a clear.
  template <class F>
  decltype(auto) with(F&& f) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(value_);
  }

  // Lets a test (or a stalled holder) keep the lock across a render.
  std::mutex& mutex() { return mutex_; }

 private:
  std::mutex mutex_;
  T value_{};
};

}  // namespace korvane
