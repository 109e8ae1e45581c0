/*
 * Keeps the earliest of each kind of request: frame_began clears what the last frame asked for,
 * and wake gives the earliest pending time or none.
 */
#include "platform/frame_pacer.h"

#include <algorithm>

namespace korvane {

void FramePacer::frame_began(uint64_t now) {
  last_start_ = now;
  started_ = true;
  now_ = false;
  if (at_ && *at_ <= now) at_.reset();
  check_at_.reset();
}

void FramePacer::at(uint64_t when) { at_ = at_ ? std::min(*at_, when) : when; }

void FramePacer::watch(uint64_t now, uint64_t every_ms) {
  check_every_ = std::max<uint64_t>(every_ms, 1);
  const uint64_t when = now + check_every_;
  check_at_ = check_at_ ? std::min(*check_at_, when) : when;
}

std::optional<uint64_t> FramePacer::wake(uint64_t now) const {
  // A frame that last began at 100 with a period of 16 wakes at 116, or at now when that is later.
  if (now_) return started_ ? std::max(now, last_start_ + period_) : now;
  std::optional<uint64_t> out = at_;
  if (check_at_) out = out ? std::min(*out, *check_at_) : *check_at_;
  return out;
}

}  // namespace korvane
