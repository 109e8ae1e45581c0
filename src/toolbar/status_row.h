#pragma once
// The status row of the full window, as pure texts, arithmetic and
// painting: the sample's facts, the selection and a running recording at
// the left; the markers-and-regions toggle, the zoom slider and the status
// text at the right. The colon command line is colon_command.h.
#include <optional>
#include <string>

#include "app/app_state.h"
#include "ui/painter.h"
#include "ui/theme_palette.h"

namespace korvane {

// "48000 Hz · 16-bit int · Mono"
std::string sample_facts_text(const SampleDoc& doc);
// "·  10.00 s  ·  1.8 MB"
std::string sample_size_text(const SampleDoc& doc);
// The same for the window's document, kept in the window until its audio
// or rate changes: a frame does not visit every channel.
const std::string& window_size_text(AppState& app);
// "Selection {start}  ({:.3} s)" for a selection longer than a cursor.
std::optional<std::string> selection_text(const AppState& app);
// "● recording" or "● waiting for input" while recording.
std::optional<std::string> recording_text(const AppState& app);

// The status text shows for 6 whole seconds after it was set.
bool status_text_shown(const AppState& app, Moment now);

// The zoom slider reacts only with at least 17 samples in channel 0.
bool zoom_slider_reacts(const SampleDoc& doc);
// The knob's place: 0 the whole sample, 1 sixteen samples.
float zoom_slider_fraction(const AppState& app);
// Sets the view for the knob at `f` (0 .. 1 of the track), keeping the
// play position where it is on screen, or the view's centre when the play
// position is out of view.
void zoom_slider_set(AppState& app, float f);
// The track's span inside the slider's area.
inline float zoom_track_left(UiRect area) { return area.left + 6.0f; }
inline float zoom_track_right(UiRect area) { return area.right - 6.0f; }

void paint_zoom_slider(Painter& p, const ThemePalette& pal, UiRect area, float fraction, bool reacts, bool hot);
void paint_regions_toggle(Painter& p, const ThemePalette& pal, UiRect area, bool shown, bool hovered);

}  // namespace korvane
