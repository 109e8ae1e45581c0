#pragma once
// The facts of the window that decide which menu entries are enabled.
#include "app/app_state.h"

namespace korvane {

struct MenuConditions {
  bool has_audio = false;         // a channel, and channel 0 holds samples
  bool has_selection = false;     // a selection whose start lies below its end (a cursor is none)
  bool has_slices = false;        // the marker list yields at least one slice
  bool has_markers = false;       // the marker list is not empty
  bool has_loops = false;         // the loop list is not empty
  bool has_plain_marker = false;  // some entry is not a region
};

MenuConditions menu_conditions(const AppState& app);
MenuConditions doc_conditions(const SampleDoc& doc);

}  // namespace korvane
