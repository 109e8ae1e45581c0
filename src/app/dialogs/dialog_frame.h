#pragma once
// The frame every dialog shares. Each frame the open dialog is taken out of
// the window state, drawn by the program's hook (which carries out what the
// user chose and may close it), closed by Escape unless a list of the
// toolkit is open, and put back unless it closed or something the frame did
// opened another dialog in its place.
#include "platform/shell.h"

namespace korvane {

struct AppState;
struct Dialog;

// What one frame of a dialog knows and decides.
struct DialogFrame {
  bool enter = false;   // a press of Enter came this frame
  bool escape = false;  // a press of Escape came this frame
  bool keep_open = true;
  // The drawing had a popup of the toolkit open (a drop-down list): Escape
  // closes that, not the dialog.
  bool toolkit_popup_open = false;
};

// Presses of Enter (either Return key) and of Escape among the frame's key
// events, consumed or not; repeats and modifiers are not examined.
bool enter_pressed(const FrameEvents& events);
bool escape_pressed(const FrameEvents& events);

// The frame's dialog step.
void show_dialogs(AppState& app, Shell& shell);

}  // namespace korvane
