#include "platform/button_frames.h"

namespace korvane {

void ButtonFrames::push(size_t button, bool down) {
  if (button >= kButtons) return;
  std::deque<bool>& w = waiting_[button];
  // A repeated state (a release already shown) changes nothing.
  if ((w.empty() ? shown_[button] : w.back()) == down) return;
  w.push_back(down);
}

bool ButtonFrames::next_frame(size_t button) {
  if (button >= kButtons) return false;
  std::deque<bool>& w = waiting_[button];
  if (!w.empty()) {
    shown_[button] = w.front();
    w.pop_front();
  }
  return shown_[button];
}

bool ButtonFrames::pending() const {
  for (const auto& w : waiting_)
    if (!w.empty()) return true;
  return false;
}

}  // namespace korvane
