#pragma once
// The tempo box and the time-signature box of the transport row: the
// tempo at the play position shown with three decimals and changed by
// typing, dragging, scrolling and two step buttons; the beats per bar at
// the play position chosen from a short list. Both change the tempo marker
// that governs the play position when there is one, else the window's own
// tempo or metre.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_state.h"

namespace korvane {

// "120.000" shown as "120" and, smaller, ".000".
struct TempoText {
  std::string whole;
  std::string fraction;  // the digits after the dot
};
TempoText tempo_display_text(float tempo);

// The text a click offers for typing: trailing zeros, then trailing dots
// dropped ("120", "98.5").
std::string tempo_edit_text(float tempo);

// A typed tempo: the text without surrounding white space as a number.
// Text that is not one finite number ("abc", "", "nan", "inf", "1e40")
// reads as nothing, so that it never turns into a tempo.
std::optional<float> read_typed_tempo(std::string_view text);

// Typing ends: with `apply`, a readable text becomes the tempo; the box
// shows the tempo again either way.
void finish_tempo_edit(AppState& app, std::string_view text, bool apply);

// A drag of `dy` points this frame (downward positive): a tenth of a BPM
// per 10 points with Shift, else one whole BPM per 3 points from the
// rounded tempo, fractions of a step carried in the drag rest.
void tempo_drag(AppState& app, float dy, bool shift);
// A scroll of `v` points (horizontal + vertical) over the box.
void tempo_scroll(AppState& app, float v, bool shift);
// The Faster (+1) and Slower (−1) buttons: 0.1 BPM with Shift.
void tempo_step(AppState& app, int direction, bool shift);

// Beats per bar offered, in order.
inline constexpr std::array<uint32_t, 8> kTimeSignatures = {3, 4, 5, 6, 7, 9, 10, 11};
// Beats per bar at the play position.
uint32_t time_signature_at_play(AppState& app);
// A choice from the list: into the governing marker (undoable, only when it
// differs), else the window's beats per bar. Nothing inside a tempo ramp.
void choose_time_signature(AppState& app, uint32_t beats);

}  // namespace korvane
