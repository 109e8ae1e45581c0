#include "engine/capture_clock.h"

#include <algorithm>

namespace korvane {

uint64_t CaptureClock::on_buffer(uint64_t now_ns, uint64_t frames, uint64_t allowance_ns) {
  const uint64_t lost = judge(now_ns, frames, allowance_ns);
  last_start_ns_ = (in_run_ ? static_cast<int64_t>(now_ns) : end_ns()) - frames_ns(frames);
  return lost;
}

uint64_t CaptureClock::judge(uint64_t now_ns, uint64_t frames, uint64_t allowance_ns) {
  const auto now = static_cast<int64_t>(now_ns);
  const int64_t first_line = now - frames_ns(frames_);
  frames_ += frames;
  const int64_t line = now - frames_ns(frames_);
  if (!anchored_) {
    anchored_ = true;
    anchor_ns_ = line;
    latest_ns_ = first_line;
    return 0;
  }
  const int64_t before_run = in_run_ ? latest_before_run_ : latest_ns_;
  latest_ns_ = std::max(latest_ns_, first_line);
  if (line <= anchor_ns_) {
    // Ahead of every buffer before: the line moves back, nothing lags.
    anchor_ns_ = line;
    in_run_ = false;
    return 0;
  }
  const int64_t lag = line - anchor_ns_;
  // The latency as measured before this lag began (a loss must not widen
  // the bound that judges it), and what the host itself buffers.
  const int64_t bound = static_cast<int64_t>(allowance_ns) + std::max<int64_t>(before_run - anchor_ns_, 0);
  if (lag <= bound) {
    in_run_ = false;
    return 0;
  }
  // A lag that grows again within the run (frames lost once more, or a
  // first pause that was only part of one) starts it over: what is told
  // lost is the lag that lasted.
  if (!in_run_ || lag > run_min_lag_ + bound) {
    in_run_ = true;
    run_since_ns_ = now_ns;
    run_min_lag_ = lag;
    latest_before_run_ = before_run;
    return 0;
  }
  run_min_lag_ = std::min(run_min_lag_, lag);
  if (now_ns - run_since_ns_ < kSettleNs + static_cast<uint64_t>(bound)) return 0;
  // The frames stayed behind the time that passed: what never came is lost.
  const uint64_t lost = ns_frames(static_cast<uint64_t>(run_min_lag_));
  frames_ += lost;
  latest_ns_ = std::max(latest_before_run_, latest_ns_ - frames_ns(lost));
  in_run_ = false;
  return lost;
}

}  // namespace korvane
