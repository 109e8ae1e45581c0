#pragma once
// The presses and releases of the pointer's buttons as Dear ImGui 1.86 must
// see them: it reads once a frame whether a button is down and finds clicks
// and double-clicks from the changes between frames. A release and the next
// press landing in one slow frame (a person's double-click while a frame
// takes 100 ms) would look like a button held throughout, and a press and
// its release in one frame like no press at all. Here every change waits
// for a frame of its own: the toolkit sees each one, one frame apart. The
// toolkit times a double-click in frames, which a slow or busy machine
// stretches; the system's click count, timed as the clicks happened, is kept
// with each press instead.
#include <array>
#include <cstddef>
#include <deque>

#include <imgui.h>

namespace korvane {

class ButtonFrames {
 public:
  // The toolkit's buttons: 0 primary, 1 secondary, 2 middle, 3 and 4 extra.
  static constexpr size_t kButtons = 5;

  // A press or release of `button`, in the order they happened, with the
  // system's click count of a press (2 for the second click of a double
  // click); other buttons are ignored.
  void push(size_t button, bool down, int clicks = 1);
  // The state of `button` to show in the frame that starts now; takes the
  // next waiting change, if any.
  bool next_frame(size_t button);
  // The change next_frame took is the second press of a double-click.
  bool double_clicked(size_t button) const { return button < kButtons && double_[button]; }
  // Changes still wait for later frames (the window must draw another).
  bool pending() const;

 private:
  struct Change {
    bool down = false;
    bool double_click = false;
  };
  std::array<std::deque<Change>, kButtons> waiting_{};
  std::array<bool, kButtons> shown_{};
  std::array<bool, kButtons> double_{};
};

// Call once the toolkit's frame has begun: a press the system counted as
// the second of a double-click is one for the toolkit's widgets too.
void mark_double_clicks(const ButtonFrames& buttons, ImGuiIO& io);

}  // namespace korvane
