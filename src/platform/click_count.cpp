/*
 * Each button keeps its last press, and one within max_gap_ms_ and radius_ of it adds one to the
 * count. The unsigned difference survives a clock wrap: presses at 4294967290 and 5 are 11 ms
 * apart.
 */
#include "platform/click_count.h"

#include <cstdlib>

namespace korvane {

int ClickCounter::press(int button, uint32_t time_ms, int x, int y) {
  // An unknown button counts as a first click and is not remembered.
  if (button < 0 || button >= kButtons) return 1;
  Last& l = last_[static_cast<size_t>(button)];
  const bool follows = l.seen && time_ms - l.time <= max_gap_ms_ && std::abs(x - l.x) <= radius_ &&
                       std::abs(y - l.y) <= radius_;
  l = {true, time_ms, x, y, follows ? l.count + 1 : 1};
  return l.count;
}

}  // namespace korvane
