#pragma once
// Pieces the dialog windows share on Dear ImGui: the window itself (titled,
// fixed, centred), the centred button row and a drop-down list that
// Escape closes.
#include <imgui.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/dialogs/dialog_frame.h"

namespace korvane {

// Where a dialog window sits.
enum class DialogPlace : uint8_t { Centre, BottomCentre };

// A titled window of the toolkit, not collapsible, resizable or movable,
// without a close button, sized by its contents (at least `min_width`, at
// most `max_width` GUI points when above 0). `id` keeps the window's
// identity while its title changes ("Rename 2 of 5"). Always pair with
// end_dialog_window.
void begin_dialog_window(const char* id, const std::string& title, float zoom, float min_width = 0.0f,
                         float max_width = 0.0f, DialogPlace place = DialogPlace::Centre);
void end_dialog_window();

// One ordinary button per label, the row centred in the available width,
// 10 points apart; the index of the button clicked this frame.
std::optional<size_t> centered_button_row(std::span<const char* const> labels, float zoom);

// A drop-down list: true while open (draw its choices, then EndCombo).
// Escape closes it, and the frame notes that a list was open so that the
// same Escape leaves the dialog open.
bool begin_dialog_combo(const char* id, const char* preview, float width, DialogFrame& frame);
// After the frame's widgets: a list that closed this frame chose something
// its box (drawn before the choice) does not show yet, so the window draws
// one more frame at once instead of waiting for the next input.
void show_what_a_closed_list_chose(const DialogFrame& frame, Shell& shell);

// A new row of a two-column grid (an ImGui table): `label` in the first
// column, the row's widgets go into the second.
void grid_label(const char* label);
// `text` as the tooltip of the last control, also while it is disabled.
void hover_text(const char* text);

// Notes where the last control lay under `name`, for tests that click it.
void note_dialog_item(const std::string& name);
// Where the control noted under `name` lay in the last frame (window
// coordinates: its centre); none when it was not drawn.
std::optional<ImVec2> dialog_item_centre(const std::string& name);

// Text wrapped to the available width at spaces only, in the current font:
// the toolkit's own wrapping also breaks after a full stop or a comma, in
// the middle of a file name ("take." and "wav").
void wrapped_text(std::string_view text);
// The lines wrapped_text draws for `text` at `width` (the toolkit's units).
std::vector<std::string> wrapped_lines(std::string_view text, float width);

// A GUI point size in the toolkit's units.
inline float pts(float points, float zoom) { return points * zoom; }

}  // namespace korvane
