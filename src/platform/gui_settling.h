#pragma once
// Whether the toolkit's last frame left something that only a further frame
// shows: a window measured while hidden (a popup, a dialog appearing), a
// hover or a held item that changed, a popup opened or closed, a focus or
// scroll still to be placed. The window draws frames only when something
// asks for them; without this, such a change would wait for the next event.

namespace korvane {

class GuiSettling {
 public:
  // Asked after the frame's widgets were made.
  bool after_frame();

 private:
  int popups_ = 0;
};

}  // namespace korvane
