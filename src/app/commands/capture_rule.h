#pragma once
// What the window lets the user do while its input is captured into the
// document: a recording (capturing or waiting for its trigger), a punch-in
// or its count-in. Nothing may then replace the document, rewrite or reorder
// its undo history, save it and mark it saved, or open anything that holds
// the window's thread while the recorder must keep draining the input; a
// punch-in also keeps the play position, since its take is placed by where
// playback was heard. Every command of the set has its own decision for
// each kind of capture (capture_decision), so a new one cannot slip by.
#include "app/app_state.h"
#include "app/command.h"

namespace korvane {

inline constexpr const char* kStopRecordingFirst = "Stop recording first";

// Whether a command may run during a recording (incl. its trigger wait) and
// during a punch-in (incl. its count-in).
struct CaptureDecision {
  bool recording = false;
  bool punch_in = false;
};
CaptureDecision capture_decision(CommandKind kind);

// A recording runs (capturing or waiting for its trigger) or a punch-in runs.
bool capturing_input(const AppState& app);

// Whether `kind` may not run now: the input is captured and the command's
// decision for this kind of capture refuses it.
bool refused_while_capturing(const AppState& app, CommandKind kind);

// Refuses the command with "Stop recording first" when it may not run now;
// true when refused.
bool refuse_while_capturing(AppState& app, CommandKind kind);

// For an action outside the command set that edits the document (a dialog's
// OK, a dropped file, an export asked about earlier): while the input is
// captured it says "Stop recording first" and returns true, and the action
// does nothing.
bool refuse_edit_while_capturing(AppState& app);

// News of the capture (input lost on the way, a stream's error) for the
// status line. It waits while "Stop recording first" is still shown, so
// that the refusal stays readable for its time; the take's own status at
// Stop sums up what was lost.
void tell_capture_news(AppState& app, std::string text);

// A close asked for while the input is captured first ends the capture the
// way Record (or Stop, for a punch-in) does, keeping what was recorded.
void end_capture_before_close(AppState& app);

// The same where a close goes on either way (it asks first): without the
// memory to end the capture, it goes on, keeping everything, ends as soon
// as it can (AppState::capture_stop_wanted) and the status says so; false
// then. Ending fails before it changes anything, so nothing is to be put back.
bool end_capture_or_stop_later(AppState& app);

// What a capture that cannot end yet is told in: "Not enough memory to "
// and these words.
const char* capture_goes_on_words(const AppState& app);

}  // namespace korvane
