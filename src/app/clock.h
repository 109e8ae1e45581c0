#pragma once
// The monotonic clock as the window code sees it. Tests hand in their own.
#include <chrono>
#include <memory>

namespace korvane {

using Moment = std::chrono::steady_clock::time_point;

class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual Moment now() const = 0;
};

class SteadyClock final : public MonotonicClock {
 public:
  Moment now() const override { return std::chrono::steady_clock::now(); }
};

inline std::shared_ptr<const MonotonicClock> steady_clock_source() {
  static const auto clock = std::make_shared<const SteadyClock>();
  return clock;
}

// A clock that stands still until told to move.
class ManualClock final : public MonotonicClock {
 public:
  Moment now() const override { return now_; }
  void set(Moment t) { now_ = t; }
  void advance(std::chrono::nanoseconds d) { now_ += d; }

 private:
  Moment now_{};
};

}  // namespace korvane
