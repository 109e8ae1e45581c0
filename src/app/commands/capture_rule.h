#pragma once
// What the window lets the user do while its input is captured into the
// document: a recording (capturing or waiting for its trigger), a punch-in
// or its count-in. Nothing may then replace the document, rewrite or reorder
// its undo history, save it and mark it saved, or open anything that holds
// the window's thread while the recorder must keep draining the input. The
// marker key, the view, the selection and the transport stay free.
#include "app/app_state.h"
#include "app/command.h"

namespace korvane {

inline constexpr const char* kStopRecordingFirst = "Stop recording first";

// A recording runs (capturing or waiting for its trigger) or a punch-in runs.
bool capturing_input(const AppState& app);

// Whether `kind` may not run while the input is captured, whatever the
// state: it replaces, edits or saves the document, moves through its undo
// history or opens a file dialog or a question box.
bool refused_while_capturing(const AppState& app, CommandKind kind);

// Refuses the command with "Stop recording first" when the input is
// captured and the command may not run then; true when refused.
bool refuse_while_capturing(AppState& app, CommandKind kind);

// A close asked for while the input is captured first ends the capture the
// way Record (or Stop, for a punch-in) does, keeping what was recorded.
void end_capture_before_close(AppState& app);

}  // namespace korvane
