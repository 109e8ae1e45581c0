#include "app/draw_room.h"

#include <sys/mman.h>

#include "app/commands/failure_boundary.h"

namespace korvane {

bool address_space_has_room(size_t bytes) noexcept {
  void* p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return false;
  munmap(p, bytes);
  return true;
}

void pause_drawing_step(AppState& app, Shell& shell) noexcept {
  const bool recording = app.recording || app.capture_stop_wanted;
  const bool pause = recording && (app.memory_failed_in_frame || !address_space_has_room(kDrawRoomBytes));
  if (pause == app.drawing_paused) return;
  app.drawing_paused = pause;
  shell.pause_drawing(pause);
  // The status is not seen while nothing is drawn, and names what failed:
  // the pause is told where the window was started from, and in the status
  // once the window shows again.
  if (pause) {
    write_error_line("Not enough memory to draw the window: it is not drawn until memory is back; the recording "
                     "goes on, and R and Ctrl+W still reach it.");
    return;
  }
  try {
    set_status(app, "The window could not be drawn for lack of memory for a while; the recording went on.");
  } catch (...) {
  }
}

}  // namespace korvane
