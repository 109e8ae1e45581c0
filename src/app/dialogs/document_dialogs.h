#pragma once
// What the Sample properties, Insert silence and Amp dialogs do when the
// user confirms, and the small sums behind their buttons.
#include <cstdint>
#include <optional>

#include "app/app_state.h"

namespace korvane {

// "Limit": a positive tempo doubled until it is at least 80, then halved
// while above 160; 0 and below stay.
float limit_tempo(float bpm);
// "Set tempo": beats × 60 / seconds when both are above 0.
std::optional<float> tempo_from_beats(float beats, float seconds);
// The seconds "Set tempo" spreads the beats over: the selection's span
// when it is a range, else the whole sample, at the document's rate.
float properties_seconds(const AppState& app);
// Whether the beats row counts the selection ("Selection (beats)").
bool properties_count_selection(const AppState& app);

// Each action below says "Stop recording first" and changes nothing while
// the input is captured (capture_rule.h).

// OK: the window's tempo, then one "Properties" edit of the texts, tempo,
// beats, synced flag and rate (resampled with the mark).
void accept_sample_properties(AppState& app, const Dialog::SampleProperties& d);

// Samples of silence for `length` in `unit` (0 bars, 1 beats, 2 seconds) at
// `tempo` BPM with `beats_per_bar`, rounded, halves away from zero.
double silence_samples(double length, uint8_t unit, double tempo, uint32_t beats_per_bar, double rate);
// Insert: at the selection's start or the play position; refuses lengths
// under a sample or over an hour with a status line.
void insert_silence_from_dialog(AppState& app, const Dialog::InsertSilence& d);

// The range Amp changes: the selection when it is a range, else the whole
// sample.
SampleRange amp_range(const SampleDoc& doc, const Selection& selection);
// Apply: one "Amp" edit; channel 0 by left × both, the others by
// right × both.
void apply_amp(AppState& app, const Dialog::Amp& d);

}  // namespace korvane
