#pragma once
// The window's frame: keeps the window, the engine, the link and the stored
// settings in step with the state, reads the keyboard, draws the panels,
// carries out the frame's commands, and decides when the next frame comes.
#include <array>
#include <chrono>
#include <string>

#include "app/app_state.h"
#include "platform/shell.h"

namespace korvane {

// The smallest inner size the window may take, in desktop points.
inline constexpr float kMinWindowWidth = 1167.0f;
inline constexpr float kMinWindowHeight = 345.0f;

// A preferences write that failed is tried again after this pause, which
// doubles with each failure up to the longest.
inline constexpr std::chrono::seconds kPrefsRetryPause{5};
inline constexpr std::chrono::seconds kPrefsRetryLongest{320};

// "Korvane – {}" with the document's title, or "Untitled" without one.
std::string window_title(const SampleDoc& doc);

// Width: the smallest whole number not below the wider toolbar row (GUI
// points, turned into desktop points by `zoom`) and the window's own
// minimum; height: the fixed minimum.
Vec2 min_window_size(const std::array<float, 2>& toolbar_widths, float zoom);

// When the next frame comes.
struct RedrawInputs {
  bool active = false;      // playing, click preview, punch-in, recording or monitoring
  bool meter_moving = false;  // a meter above 0.002
  bool input_open = false;  // an input stream feeds the meters
  bool compact = false;     // the mini view is shown
  bool waiting = false;     // an open or save waits for another window
};
// Check: after the delay the shell asks idle_frame_due and draws only when
// it holds, and asks again after the same delay when it does not.
struct Redraw {
  enum class Kind { Now, After, Check, OnInput };
  Kind kind = Kind::OnInput;
  std::chrono::milliseconds delay{0};
  bool operator==(const Redraw&) const = default;
};
Redraw redraw_schedule(const RedrawInputs& in);

// Whether an idle window's next frame would show something new: a meter
// that would move (a peak above what it shows as silence), a stream that
// failed or an audio server that stopped or started answering. Reads
// without taking anything, so the frame still finds it.
bool idle_frame_due(AppState& app);

// One frame.
void app_update(AppState& app, Shell& shell);

// Keeps one latency per audio system, input, output and buffer size: a new
// combination recalls its stored latency (0 when none), an unchanged one
// stores the current latency under its key.
void latency_per_device_pair(AppState& app);

}  // namespace korvane
