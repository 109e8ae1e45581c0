#pragma once
// The Preferences window, the Record options panel and the About window
// without the toolkit: their texts, sizes and what their choices do.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "app/command_gui.h"

namespace korvane {

// --- Preferences ------------------------------------------------------------

// The tallest the body's scroll area may be in a usable area from `top` to
// `bottom` (GUI points): each edge rounded to 1/32 point, less 100, at
// least 200.
float preferences_scroll_height(float top, float bottom);

// The bar lengths offered: no 8, whose bars read as two of 4.
inline constexpr std::array<uint32_t, 8> kBeatsPerBarChoices{3, 4, 5, 6, 7, 9, 10, 11};
// "7/4".
std::string beats_per_bar_label(uint32_t beats);
void choose_beats_per_bar(AppState& app, uint32_t beats);

// The roll units as shown, and how a drag value moves and rounds for each.
std::string_view roll_unit_label(RollUnit unit);
struct RollDrag {
  double max = 16.0;
  double speed = 0.05;  // per point
  int decimals = 0;     // whole numbers, or at most two decimals
};
RollDrag roll_drag(RollUnit unit);
// An amount dragged or typed, brought to the unit's decimals and range.
double roll_amount(double value, RollUnit unit);

// A check the user asked for: its window opens at once in place of any
// dialog, so a pending automatic one is dropped.
void check_for_updates_now(AppState& app, CommandGui& gui);

// --- Record options ---------------------------------------------------------

std::string_view rec_mode_description(RecStartMode mode);
// Choosing a duration kind: Minutes 5, Megabytes 100, Indefinite 0; the
// kind already chosen keeps its amount.
void choose_duration_kind(RecDurationLimit& limit, RecDurationLimit::Kind kind);
// The amount's range for a kind (Minutes 0.1 .. 600, Megabytes 1 .. 16000).
struct DurationRange {
  float min = 0.0f;
  float max = 0.0f;
  const char* suffix = "";
};
DurationRange duration_range(RecDurationLimit::Kind kind);

// "Take 3 (window 4711)"; "untitled" for a window without a name.
std::string linked_window_label(const LinkPeer& peer);
// The linked window's label, empty when it is no longer listed.
std::string linked_window_shown(const AppState& app);
// Linked playback on with the window `pid` (the linked-window list).
void choose_linked_window(AppState& app, uint32_t pid);

// --- About ------------------------------------------------------------------

inline constexpr std::string_view kAboutLine = "Korvane \u2014 a light audio editor and recorder.";
std::string about_version_line();
std::string about_output_line(const AudioEngine& engine);

}  // namespace korvane
