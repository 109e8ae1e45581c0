#pragma once
// The audio settings and the Record options panel on Dear ImGui. They are
// drawn inside a window the caller began: the Preferences window shows the
// input section and the output settings, the Record options panel under the
// toolbar button shows everything.
#include <functional>

#include "app/app_state.h"
#include "app/dialogs/dialog_frame.h"
#include "ui/imgui/dialog_windows.h"
#include "ui/painter.h"
#include "ui/theme_palette.h"

namespace korvane {

// What the settings controls draw with. `frame` carries this frame's Escape
// and notes whether one of the drop-down lists is open.
struct SettingsUi {
  Painter& painter;
  const ThemePalette& pal;
  float zoom = 1.0f;
  DialogFrame& frame;
  // Set when a part of the panel is still opening or closing: the window
  // asks for the next frame.
  bool animating = false;
};

// Audio system, input, channels, monitoring delay, buffer, click delay and
// mono recording.
void audio_input_settings(AppState& app, SettingsUi& ui);
// The output with Refresh, its channels, its state and its error;
// `id` names the drop-down, `width` is in GUI points.
void audio_output_settings(AppState& app, SettingsUi& ui, const char* id, float width);
// `full` off (Preferences): only the input section.
void record_options_panel(AppState& app, SettingsUi& ui, bool full);

// The frame's Record options step: the panel floating under its toolbar
// button, closed by Escape or a press outside it and its button unless a
// list inside it is open.
void record_options_window(AppState& app, Shell& shell, const DialogPainter& painter_for);
// The program's AppState::draw_record_options.
std::function<void(AppState&, Shell&)> imgui_record_options();

}  // namespace korvane
