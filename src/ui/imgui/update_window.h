#pragma once
// The Software update window drawn with Dear ImGui: its lines by state, the
// busy row while installing, and a centred row of buttons; what the user
// chose is carried out by app/duties/software_update.h.
#include "app/app_state.h"
#include "platform/shell.h"

namespace korvane {

// Draws the window for this frame and carries out the button clicked, or
// Enter (the first button), or Escape (closes unless installing). Returns
// whether the window stays open.
bool draw_update_window(AppState& app, Shell& shell, bool enter, bool escape);

}  // namespace korvane
