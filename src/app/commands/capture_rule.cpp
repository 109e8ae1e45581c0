#include "app/commands/capture_rule.h"

#include "app/record/punch_in_control.h"
#include "app/record/recorder.h"

namespace korvane {

namespace {

using K = CommandKind;

// Commands that stay free while the input is captured: the transport and the
// recording's own controls, the view, the selection, loops and snapping,
// settings that touch no document, Copy, and the floating windows (their own
// edits are refused by the edit frame). Everything else changes the
// document or its history, saves it, or opens a file dialog or a question.
bool free_while_capturing(K kind) {
  switch (kind) {
    case K::NewTake:     // stops, keeps the recording as a take and records on
    case K::DeleteTake:  // a kept take, never the one being recorded
    case K::EditProperties:
    case K::ToggleUndoLarge:
    case K::Copy:
    case K::OpenInsertSilence:
    case K::ToggleSmoothEditing:
    case K::OpenAmp:
    case K::AddMarker:
    case K::EditMarker:
    case K::EditMarkerInfo:
    case K::RenameAll:
    case K::QuickRenameAll:
    case K::OpenTriggerNotes:
      return true;
    case K::ExportRegionWav:
      return false;
    default:
      break;
  }
  const auto n = static_cast<int>(kind);
  // Selection, zoom, transport, recording and loops; then view, settings
  // and the window (closing ends the capture first).
  return n >= static_cast<int>(K::Deselect);
}

}  // namespace

bool capturing_input(const AppState& app) { return app.recording || app.triggered || app.punch_in.has_value(); }

bool refused_while_capturing(const AppState& app, CommandKind kind) {
  // A marker goes straight into a recording; a punch-in's audio is written
  // as it is heard, so a marker there would be an edit of the document.
  if (kind == K::AddMarker) return app.punch_in.has_value();
  return !free_while_capturing(kind);
}

bool refuse_while_capturing(AppState& app, CommandKind kind) {
  if (!capturing_input(app) || !refused_while_capturing(app, kind)) return false;
  set_status(app, kStopRecordingFirst);
  return true;
}

void end_capture_before_close(AppState& app) {
  if (app.punch_in) finish_punch_in(app, true);
  if (app.recording) stop_recording(app);
}

}  // namespace korvane
