#pragma once
// When the window's next frame is drawn: at once (but no sooner than one
// display refresh after the last frame began), at a time asked for, or
// when a watched window's check finds that something it shows changed.
// Pure arithmetic over milliseconds of a steady clock, so that the loop's
// pacing is tested and measured without a display.
#include <cstdint>
#include <optional>

namespace korvane {

class FramePacer {
 public:
  // `period_ms`: one refresh of the display (at least 1).
  explicit FramePacer(uint64_t period_ms = 16) { set_period(period_ms); }
  void set_period(uint64_t period_ms) { period_ = period_ms == 0 ? 1 : period_ms; }
  uint64_t period() const { return period_; }

  // A frame began at `now`: what was asked for it is used up.
  void frame_began(uint64_t now);
  // The next frame as soon as the display can show it.
  void now() { now_ = true; }
  // A frame at `at` at the latest.
  void at(uint64_t at);
  // A check every `every_ms` from `now` on, which draws a frame only when
  // it finds a change; kept until a frame begins.
  void watch(uint64_t now, uint64_t every_ms);

  // When waiting for events should end without one; none to wait for an
  // event alone.
  std::optional<uint64_t> wake(uint64_t now) const;
  // The wait ended at `now` without an event: whether to draw a frame.
  // `changed()` is asked when a check is due; without a change the next
  // check is set.
  template <class Changed>
  bool timed_out(uint64_t now, const Changed& changed) {
    if (now_) return !started_ || now >= last_start_ + period_;
    if (at_ && now >= *at_) return true;
    if (!check_at_ || now < *check_at_) return false;
    if (changed()) return true;
    check_at_ = now + check_every_;
    return false;
  }

 private:
  uint64_t period_ = 16;
  uint64_t last_start_ = 0;
  bool started_ = false;
  bool now_ = false;
  std::optional<uint64_t> at_;
  std::optional<uint64_t> check_at_;
  uint64_t check_every_ = 0;
};

// The loop of a window that gets no events, over `ms` milliseconds of a
// clock starting at 0: the frames it draws, each by draw(t) (which asks
// for the next through the pacer), with checks answered by changed(t).
// Measures and tests the pacing without a display or a wall clock.
template <class Draw, class Changed>
int frames_without_events(FramePacer& pacer, uint64_t ms, const Draw& draw, const Changed& changed) {
  int frames = 0;
  uint64_t t = 0;
  pacer.now();
  while (t < ms) {
    const std::optional<uint64_t> wake = pacer.wake(t);
    if (!wake) break;  // waits for an event that never comes
    t = *wake > t ? *wake : t;
    if (t >= ms) break;
    if (!pacer.timed_out(t, [&] { return changed(t); })) {
      ++t;  // an early end of the wait: wait again
      continue;
    }
    pacer.frame_began(t);
    ++frames;
    draw(t);
  }
  return frames;
}

}  // namespace korvane
