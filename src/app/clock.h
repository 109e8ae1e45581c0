#pragma once
// The monotonic clock as the window code sees it. Tests hand in their own.
#include <chrono>
#include <memory>

namespace korvane {

using Moment = std::chrono::steady_clock::time_point;

// A moment as the audio clock counts it (audio_clock_now_ns): both are the
// steady clock.
inline uint64_t moment_ns(Moment t) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  return ns > 0 ? static_cast<uint64_t>(ns) : 0;
}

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
