#pragma once
// The About and Preferences windows on Dear ImGui.
#include "app/app_state.h"
#include "app/dialogs/dialog_frame.h"
#include "ui/imgui/audio_settings_panel.h"

namespace korvane {

// Each draws its window and decides, through `frame.keep_open`, whether it
// stays open.
void about_window(AppState& app, DialogFrame& frame, float zoom);
void preferences_window(AppState& app, Shell& shell, DialogFrame& frame, const DialogPainter& painter_for);

// The body of the Preferences window; a click on "Check for updates now"
// sets `check_now`.
void preferences_body(AppState& app, SettingsUi& ui, bool& check_now);

}  // namespace korvane
