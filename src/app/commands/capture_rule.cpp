#include "app/commands/capture_rule.h"

#include <new>
#include <stdexcept>
#include <string>

#include "app/record/punch_in_control.h"
#include "app/record/recorder.h"

namespace korvane {

namespace {

using K = CommandKind;

constexpr CaptureDecision kFree{true, true};
constexpr CaptureDecision kRefused{false, false};
constexpr CaptureDecision kRecordingOnly{true, false};
constexpr CaptureDecision kPunchInOnly{false, true};

}  // namespace

// No `default`: with the compiler's switch warning as an error, a command
// added to the set does not build until it has its decision here.
CaptureDecision capture_decision(CommandKind kind) {
  switch (kind) {
    // File, project, take and export: they replace, save or export the
    // document, or ask through a file dialog or a question.
    case K::New:
    case K::DiscardAndNew:
    case K::LoadSample:
    case K::OpenFile:
    case K::SaveSampleAs:
    case K::SaveSampleAs24Bit:
    case K::PackageProject:
    case K::PackageProjectAs:
    case K::SaveProjectTo:
    case K::LoadTake:
    case K::AskDeleteTake:
    case K::ExportRegions:
    case K::ExportDisplay:
    case K::ExportTakes:
    case K::EditProperties:  // its OK edits the document and the window's tempo
      return kRefused;
    case K::NewTake:  // stops, keeps the recording as a take and records on
      return kRecordingOnly;
    case K::DeleteTake:  // a kept take, never the one being captured
      return kFree;

    // Audio edits, the clipboard and undo.
    case K::SetPrecision:
    case K::ConvertToMono:
    case K::ConvertToStereo:
    case K::Undo:
    case K::Redo:
    case K::UndoTo:
    case K::Cut:
    case K::PasteInsert:
    case K::PasteReplace:
    case K::PasteMix:
    case K::Clear:
    case K::Delete:
    case K::Trim:
    case K::DeleteAfterLoop:
    case K::InsertSilence:
    case K::OpenInsertSilence:  // the dialog's Insert is an edit
    case K::OpenAmp:            // the dialog's Apply is an edit
    case K::ReversePolarity:
    case K::Normalize:
    case K::LossyNormalize:
    case K::FadeIn:
    case K::FadeOut:
    case K::DeclickIn:
    case K::DeclickOut:
    case K::Center:
    case K::Reverse:
    case K::SwapChannels:
    case K::LeftToMono:
    case K::RightToMono:
    case K::MonoFormat:
    case K::NormalizeAllRegions:
    case K::DeclickInAllRegions:
    case K::DeclickOutAllRegions:
    case K::PerfectAllRegions:
      return kRefused;
    case K::ToggleUndoLarge:
    case K::Copy:
    case K::ToggleSmoothEditing:
      return kFree;

    // Markers, regions, slicing and detection: all edit the document, or
    // open a dialog whose answers do.
    case K::AddRegion:
    case K::SplitRegion:
    case K::SnapRegionsToGrid:
    case K::ConvertMarkersToRegions:
    case K::AddLoop:
    case K::SetFirstDownbeat:
    case K::DeleteAtCursor:
    case K::EditMarker:
    case K::QuickRename:
    case K::EditMarkerInfo:
    case K::SetPurpose:
    case K::CloneAsRegion:
    case K::TurnIntoMarker:
    case K::DeleteMarker:
    case K::RenameAll:
    case K::QuickRenameAll:
    case K::AutoRenameAll:
    case K::OpenTriggerNotes:
    case K::AssignTriggerNotes:
    case K::AutoSlice:
    case K::GridSlice:
    case K::DetectBeats:
    case K::DetectBpm:
    case K::BakeInVarispeed:
    case K::DetectPitchRegions:
    case K::ZeroCrossCheck:
    case K::ToggleFreeze:
      return kRefused;
    // A marker goes straight into a recording; a punch-in's audio is
    // written as it is heard, so a marker there would be an edit.
    case K::AddMarker:
      return kRecordingOnly;

    // Selection, zoom, transport, recording and loops. The transport and
    // recording keys end the capture, keeping it.
    case K::Deselect:
    case K::SelectBefore:
    case K::SelectAfter:
    case K::SelectZoomed:
    case K::SelectPreviousRegion:
    case K::SelectNextRegion:
    case K::ZoomIn:
    case K::ZoomOut:
    case K::ZoomFull:
    case K::ZoomToSelection:
    case K::ZoomOnSelectionLeft:
    case K::ZoomOnSelectionRight:
    case K::Play:
    case K::PlayLooped:
    case K::PlayHalfSpeed:
    case K::Stop:
    case K::Record:
    case K::CancelRecording:
    case K::RecordAppend:
    case K::ToggleLoop:
    case K::NextLoop:
    case K::PreviousLoop:
    case K::SelectLoop:
    case K::ToggleAutoScroll:
    case K::ToggleSnap:
    case K::SnapOff:
      return kFree;
    // They move the play position: a punch-in would be written where it
    // was not heard.
    case K::GoToPreviousRegion:
    case K::GoToNextRegion:
    case K::ToStart:
      return kRecordingOnly;
    case K::PunchIn:  // ends a running punch-in; none starts over a recording
      return kPunchInOnly;
    case K::ExportRegionWav:
      return kRefused;

    // View, settings and the window (closing ends the capture first).
    case K::SetDisplay:
    case K::SetWaveLayout:
    case K::SetSpectrumBands:
    case K::ToggleSpectrumOption:
    case K::SetGradient:
    case K::ToggleRegions:
    case K::ToggleLoopDisplay:
    case K::SetTimeFormat:
    case K::ToggleScrollerAbove:
    case K::ToggleBackgroundGradient:
    case K::ToggleInvertGrid:
    case K::ToggleTheme:
    case K::ToggleAlwaysOnTop:
    case K::ToggleCompactView:
    case K::About:
    case K::CheckForUpdates:
    case K::CloseWindow:
    case K::Preferences:
      return kFree;
  }
  return kRefused;  // a number outside the set
}

bool capturing_input(const AppState& app) { return app.recording || app.triggered || app.punch_in.has_value(); }

bool refused_while_capturing(const AppState& app, CommandKind kind) {
  const CaptureDecision d = capture_decision(kind);
  if (app.punch_in) return !d.punch_in;
  if (app.recording || app.triggered) return !d.recording;
  return false;
}

bool refuse_while_capturing(AppState& app, CommandKind kind) {
  if (!refused_while_capturing(app, kind)) return false;
  set_status(app, kStopRecordingFirst);
  return true;
}

void tell_capture_news(AppState& app, std::string text) {
  // As long as the status row shows a text.
  constexpr std::chrono::seconds kShown{6};
  if (app.status_text == kStopRecordingFirst && app.clock->now() - app.status_time < kShown) return;
  set_status_owned(app, std::move(text));
}

bool refuse_edit_while_capturing(AppState& app) {
  if (!capturing_input(app)) return false;
  set_status(app, kStopRecordingFirst);
  return true;
}

void end_capture_before_close(AppState& app) {
  if (app.punch_in) finish_punch_in(app, true);
  if (app.recording) stop_recording(app);
}

const char* capture_goes_on_words(const AppState& app) {
  return app.punch_in ? "end the punch-in yet: it goes on, keeping everything, and ends as soon as memory allows"
                      : "stop the recording yet: it goes on, keeping everything, and stops as soon as memory allows";
}

bool end_capture_or_stop_later(AppState& app) {
  try {
    end_capture_before_close(app);
    return true;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  try {
    set_status_owned(app, std::string("Not enough memory to ") + capture_goes_on_words(app));
  } catch (...) {
  }
  return false;
}

}  // namespace korvane
