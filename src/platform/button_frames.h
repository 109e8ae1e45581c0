#pragma once
// The presses and releases of the pointer's buttons as Dear ImGui 1.86 must
// see them: it reads once a frame whether a button is down and finds clicks
// and double-clicks from the changes between frames. A release and the next
// press landing in one slow frame (a person's double-click while a frame
// takes 100 ms) would look like a button held throughout, and a press and
// its release in one frame like no press at all. Here every change waits
// for a frame of its own: the toolkit sees each one, one frame apart.
#include <array>
#include <cstddef>
#include <deque>

namespace korvane {

class ButtonFrames {
 public:
  // The toolkit's buttons: 0 primary, 1 secondary, 2 middle, 3 and 4 extra.
  static constexpr size_t kButtons = 5;

  // A press or release of `button`, in the order they happened; other
  // buttons are ignored.
  void push(size_t button, bool down);
  // The state of `button` to show in the frame that starts now; takes the
  // next waiting change, if any.
  bool next_frame(size_t button);
  // Changes still wait for later frames (the window must draw another).
  bool pending() const;

 private:
  std::array<std::deque<bool>, kButtons> waiting_{};
  std::array<bool, kButtons> shown_{};
};

}  // namespace korvane
