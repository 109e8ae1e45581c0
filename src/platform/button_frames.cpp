#include "platform/button_frames.h"

namespace korvane {

void ButtonFrames::push(size_t button, bool down, int clicks) {
  if (button >= kButtons) return;
  std::deque<Change>& w = waiting_[button];
  // A repeated state (a release already shown) changes nothing.
  if ((w.empty() ? shown_[button] : w.back().down) == down) return;
  // The second, fourth... click: a third starts the next double-click.
  w.push_back({down, down && clicks >= 2 && clicks % 2 == 0});
}

bool ButtonFrames::next_frame(size_t button) {
  if (button >= kButtons) return false;
  std::deque<Change>& w = waiting_[button];
  double_[button] = false;
  if (!w.empty()) {
    shown_[button] = w.front().down;
    double_[button] = w.front().double_click;
    w.pop_front();
  }
  return shown_[button];
}

bool ButtonFrames::pending() const {
  for (const auto& w : waiting_)
    if (!w.empty()) return true;
  return false;
}

void mark_double_clicks(const ButtonFrames& buttons, ImGuiIO& io) {
  for (size_t b = 0; b < ButtonFrames::kButtons; ++b)
    if (buttons.double_clicked(b) && io.MouseClicked[b]) {
      io.MouseDoubleClicked[b] = true;
      io.MouseClickedCount[b] = 2;
    }
}

}  // namespace korvane
