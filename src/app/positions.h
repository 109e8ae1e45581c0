#pragma once
// The numeric rules about sample positions the whole window shares: keeping
// the view inside the audio, zooming and scrolling, stepping between
// regions, snapping a pointer to the enabled targets and writing a position
// in the window's time format.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/app_state.h"

namespace korvane {

// The longest view of an empty sample, in seconds at its rate.
inline constexpr double kEmptyViewSeconds = 5.0;
// The view within the audio; on an empty sample, from its start and 16
// samples to kEmptyViewSeconds long.
void clamp_view(AppState& app);
// Scales the view's length around its centre.
void zoom_view(AppState& app, double factor);
// Brings x into the view, a tenth of the view from its left edge; a visible
// x changes nothing.
void scroll_view_to(AppState& app, double x);
// Selects the next or previous slice from the selection's start (else the
// play position) and makes its marker the selected item.
void select_adjacent_region(AppState& app, bool next);

// Moves selection, selected item and play position to the next (forward)
// or previous slice from the selection's start (else the play position),
// and says which: "Region 2 of 5".
void step_to_region(AppState& app, bool forward);
// Shows [a, b) (nothing when a >= b), within the audio.
void zoom_to_range(AppState& app, uint64_t a, uint64_t b);

// The play position as a sample index (negative gives 0, fractions dropped).
uint64_t play_position_index(AppState& app);
// Moves the play position for a click, a drag or a button; playback, when
// it runs, goes on from there. Refused while a punch-in runs ("Stop
// recording first"): its take is written where playback was heard, so a
// jump would put it elsewhere. False when refused.
bool move_play_position(AppState& app, double position);

// The sample under a pointer at x samples on a canvas `width` points wide.
uint64_t pointer_sample_position(const AppState& app, double x, float width, bool suspended);
uint64_t snap_position(const AppState& app, double x, float width);

// Grid step in beats for `samples_per_beat` at `samples_per_point`: whole
// beats doubled until a step is at least 14 points wide, then halved (down
// to 1/16 beat) while wider than 60 points. 1 when either figure is not a
// positive finite number.
double grid_step_beats(double samples_per_beat, double samples_per_point);

// The mono mix (each channel divided by the channel count, summed over
// channel 0's length) of [from, to) only; the same values as mixing it all.
std::vector<float> mix_to_mono_range(const ChannelBuffers& channels, uint64_t from, uint64_t to);

// x as text in the window's time format: "00:01:40.000", "12", "001.1.000".
std::string format_time_position(const AppState& app, double x);

}  // namespace korvane
