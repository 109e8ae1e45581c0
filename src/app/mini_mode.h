#pragma once
// Switching a window into the mini view, a small always-on-top strip, and
// back to the full window it came from.
#include "app/app_state.h"
#include "app/command_gui.h"

namespace korvane {

// The mini view's window, in desktop points.
inline constexpr Vec2 kMiniMinSize{330.0f, 92.0f};
inline constexpr Vec2 kMiniSize{360.0f, 100.0f};
// The full window's size when none was kept (it was maximised).
inline constexpr Vec2 kFullWindowSize{1167.0f, 610.0f};

// Enters the mini view (unless a dialog is open) or leaves it.
void switch_mini_mode(AppState& app, CommandGui& gui);

}  // namespace korvane
