#pragma once
// The dialog windows that change the document: Sample properties, Insert
// silence and Amp. Each draws one frame of its window, edits the dialog's
// own fields and carries out the confirming button (or Enter).
#include "app/app_state.h"
#include "ui/imgui/dialog_windows.h"

namespace korvane {

void sample_properties_window(AppState& app, Dialog::SampleProperties& d, DialogFrame& frame, float zoom);
void insert_silence_window(AppState& app, Dialog::InsertSilence& d, DialogFrame& frame, float zoom);
void amp_window(AppState& app, Dialog::Amp& d, DialogFrame& frame, float zoom, const DialogPainter& painter_for);

}  // namespace korvane
