#pragma once
// The dialog windows that edit markers and regions: the marker and region
// editor (live, one undo step per opening), Rename all and Trigger notes.
#include "app/app_state.h"

namespace korvane {

void edit_marker_window(AppState& app, Dialog::EditMarker& d, DialogFrame& frame, float zoom);
void rename_all_window(AppState& app, Dialog::RenameAll& d, DialogFrame& frame, float zoom);
void trigger_notes_window(AppState& app, Dialog::TriggerNotes& d, DialogFrame& frame, float zoom);

}  // namespace korvane
