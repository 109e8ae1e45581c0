#pragma once
// Where a new window opens: 30 points right of and below the window with
// the highest process id that reports a position, so a chain of windows
// steps diagonally across the desktop.
#include <vector>

#include "app/create_app.h"
#include "link/link_registry.h"
#include "platform/shell.h"

namespace korvane {

inline constexpr float kPlacementStep = 30.0f;

// Among equal process ids the later peer wins; peers without a position
// are ignored.
PlacementRequest choose_placement(const std::vector<LinkPeer>& peers);

// The window as main describes it to the shell.
WindowDescription window_description(const PlacementRequest& placement, RgbaImage icon);

}  // namespace korvane
