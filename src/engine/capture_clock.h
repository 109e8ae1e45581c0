#pragma once
// The time of captured input as the stream's own frame count says it, for
// hosts without a cycle clock of their own (the system host): a frame was
// captured no later than the buffer that brings it arrived, so the stream's
// first frame lies at the earliest of (arrival - frames delivered so far).
// Buffers that come late, or in bursts, only lag behind that line; input
// is lost where the frames fall behind it for good: the lag stays past the
// stream's latency for longer than a burst's pause. A buffer without frames
// (what an audio library hands over as a stream starts, before any data)
// tells nothing of the time and is left out. Callback thread only.
#include <cstdint>

namespace korvane {

class CaptureClock {
 public:
  // How long a lag must stay past the latency before it counts as lost.
  static constexpr uint64_t kSettleNs = 1'000'000'000;

  explicit CaptureClock(uint32_t rate = 48000) : rate_(rate == 0 ? 1 : rate) {}

  // What one buffer told. While a lag run is open its buffers' frames may
  // turn out to follow a loss: their blocks wait until it is judged, and a
  // loss found goes before the run's first buffer, where the frame count
  // says the frames went missing.
  struct Verdict {
    uint64_t lost = 0;        // frames found lost before the run's first buffer
    bool run_begins = false;  // this buffer opens a run (an open one ended before it, unjudged)
    bool in_run = false;      // a run is open after this buffer (it belongs to it)
  };

  // Frames the host says it lost just before the next buffer: they take
  // their place in the count.
  void add_lost(uint64_t frames) { frames_ += frames; }
  // A buffer of `frames` frames reached us at `now_ns`; `allowance_ns` is
  // what the host buffers and a busy machine's delay.
  Verdict on_buffer(uint64_t now_ns, uint64_t frames, uint64_t allowance_ns);

  bool anchored() const { return anchored_; }
  uint64_t frames() const { return frames_; }
  // The instant frame `n` was captured (at the latest), in ns of the audio
  // clock; may lie before the clock's 0.
  int64_t time_of(uint64_t n) const { return anchor_ns_ + frames_ns(n); }
  int64_t end_ns() const { return time_of(frames_); }
  int64_t anchor_ns() const { return anchor_ns_; }
  // Where the last buffer's first frame lies: by the line, or, while the
  // frames lag past the latency (a loss not yet told apart from a late
  // burst), by their arrival.
  int64_t last_start_ns() const { return last_start_ns_; }
  // The latency measured from the stream: how old the oldest frame of a
  // buffer was at most when it came (a burst's length, for a bursty host).
  // While a lag lasts, the latency as it was before it.
  uint64_t latency_ns() const {
    const int64_t latest = in_run_ ? latest_before_run_ : latest_ns_;
    return latest > anchor_ns_ ? static_cast<uint64_t>(latest - anchor_ns_) : 0;
  }
  // The longest pause measured between two buffers that brought no loss (a
  // bursty host's period); 0 until two buffers with frames came.
  uint64_t period_ns() const { return period_ns_; }
  // When the last buffer with frames came (0: none yet).
  uint64_t last_arrival_ns() const { return last_arrival_ns_; }

  int64_t frames_ns(uint64_t n) const {
    return static_cast<int64_t>(n / rate_ * 1'000'000'000ull + n % rate_ * 1'000'000'000ull / rate_);
  }
  uint64_t ns_frames(uint64_t ns) const {
    return ns / 1'000'000'000ull * rate_ + (ns % 1'000'000'000ull * rate_ + 500'000'000ull) / 1'000'000'000ull;
  }

 private:
  Verdict judge(uint64_t now_ns, uint64_t frames, uint64_t allowance_ns);
  void open_run(uint64_t now_ns, int64_t lag, int64_t before_run, uint64_t gap);

  uint64_t rate_;
  bool anchored_ = false;
  int64_t anchor_ns_ = 0;  // frame 0's instant: the earliest line seen
  uint64_t frames_ = 0;    // frames delivered, and lost, so far
  // The latest instant a buffer's first frame could have been captured at
  // (arrival less the frames before it): how far behind buffers came.
  int64_t latest_ns_ = 0;
  // A run of buffers lagging past the latency: since when, its smallest
  // lag, the latest line before it began, and the pause that opened it.
  bool in_run_ = false;
  uint64_t run_since_ns_ = 0;
  int64_t run_min_lag_ = 0;
  int64_t latest_before_run_ = 0;
  uint64_t run_gap_ns_ = 0;
  int64_t last_start_ns_ = 0;
  uint64_t last_arrival_ns_ = 0;
  uint64_t period_ns_ = 0;
};

}  // namespace korvane
