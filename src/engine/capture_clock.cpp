#include "engine/capture_clock.h"

#include <algorithm>

namespace korvane {

CaptureClock::Verdict CaptureClock::on_buffer(uint64_t now_ns, uint64_t frames, uint64_t allowance_ns) {
  // No frames: nothing was captured, so nothing is placed (a stream's start
  // before its first read, or a host's empty buffer).
  if (frames == 0) return {0, false, in_run_};
  const Verdict v = judge(now_ns, frames, allowance_ns);
  last_start_ns_ = (in_run_ ? static_cast<int64_t>(now_ns) : end_ns()) - frames_ns(frames);
  return v;
}

void CaptureClock::open_run(uint64_t now_ns, int64_t lag, int64_t before_run, uint64_t gap) {
  in_run_ = true;
  run_since_ns_ = now_ns;
  run_min_lag_ = lag;
  latest_before_run_ = before_run;
  run_gap_ns_ = gap;
}

CaptureClock::Verdict CaptureClock::judge(uint64_t now_ns, uint64_t frames, uint64_t allowance_ns) {
  const auto now = static_cast<int64_t>(now_ns);
  const uint64_t gap = last_arrival_ns_ != 0 && now_ns > last_arrival_ns_ ? now_ns - last_arrival_ns_ : 0;
  last_arrival_ns_ = now_ns;
  const int64_t first_line = now - frames_ns(frames_);
  frames_ += frames;
  const int64_t line = now - frames_ns(frames_);
  if (!anchored_) {
    anchored_ = true;
    anchor_ns_ = line;
    latest_ns_ = first_line;
    return {};
  }
  // The frames are back on the line: the pause before them (and before the
  // run they end) was the stream's own pattern.
  const auto on_line = [&]() -> Verdict {
    if (in_run_) period_ns_ = std::max(period_ns_, run_gap_ns_);
    in_run_ = false;
    period_ns_ = std::max(period_ns_, gap);
    return {};
  };
  const int64_t before_run = in_run_ ? latest_before_run_ : latest_ns_;
  latest_ns_ = std::max(latest_ns_, first_line);
  if (line <= anchor_ns_) {
    // Ahead of every buffer before: the line moves back, nothing lags.
    anchor_ns_ = line;
    return on_line();
  }
  const int64_t lag = line - anchor_ns_;
  // The latency as measured before this lag began (a loss must not widen
  // the bound that judges it), and what the host itself buffers.
  const int64_t bound = static_cast<int64_t>(allowance_ns) + std::max<int64_t>(before_run - anchor_ns_, 0);
  if (lag <= bound) return on_line();
  // A lag that grows again within the run (frames lost once more, or a
  // first pause that was only part of one) starts it over: what is told
  // lost is the lag that lasted, before the buffer where it began.
  if (!in_run_ || lag > run_min_lag_ + bound) {
    open_run(now_ns, lag, before_run, gap);
    return {0, true, true};
  }
  run_min_lag_ = std::min(run_min_lag_, lag);
  if (now_ns - run_since_ns_ < kSettleNs + static_cast<uint64_t>(bound)) return {0, false, true};
  // The frames stayed behind the time that passed: what never came is lost.
  const uint64_t lost = ns_frames(static_cast<uint64_t>(run_min_lag_));
  frames_ += lost;
  latest_ns_ = std::max(latest_before_run_, latest_ns_ - frames_ns(lost));
  in_run_ = false;
  return {lost, false, false};
}

}  // namespace korvane
