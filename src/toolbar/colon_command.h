#pragma once
// The colon command line of the status row: ":" opens it, and its three
// commands arm one-shot options of the next recording (a length change to
// half or double speed, or interleaving with the sample).
#include <string>
#include <string_view>

#include "app/app_state.h"

namespace korvane {

std::string disinterleave_hint();

// Runs the command typed into the line: its first word, compared exactly.
// Says what it did, or "Unknown command: {}". Empty text does nothing.
void run_colon_command(AppState& app, std::string_view text);

// What the line's text field saw this frame.
struct ColonLineFrame {
  bool focused = false;     // the field holds the keyboard focus
  bool lost_focus = false;  // it let the focus go this frame
  bool escape = false;      // key presses of the frame
  bool backspace = false;
  bool enter = false;
};

// After the field is drawn: closes the line on Escape, on Backspace with
// nothing typed, on Enter (running the command) and when the focus went
// without a request pending.
void colon_line_frame(AppState& app, const ColonLineFrame& f);

}  // namespace korvane
