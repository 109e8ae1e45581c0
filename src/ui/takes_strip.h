#pragma once
// The frame around the takes list at the canvas's right: its background,
// the heading with the number of rows, the new-take button's place, the
// rows with the data the list draws from, and what the list's requests do
// to the window. The toolkit side is ui/imgui/takes_list.h.
#include <cstdint>
#include <optional>
#include <vector>

#include "app/app_state.h"
#include "ui/painter.h"
#include "ui/takes_panel.h"
#include "ui/theme_palette.h"

namespace korvane {

struct TakesStripLayout {
  UiRect strip;
  UiRect new_take_button;
  UiRect list;  // the scrolling area
};
TakesStripLayout takes_strip_layout(UiRect strip);

// Remakes the timeline's overview when the audio generation or length moved
// on.
void refresh_timeline_overview(AppState& app);

// One row per kept take and one for the timeline, by number (stable).
std::vector<TakeRow> takes_strip_rows(const AppState& app);

// The longest take in seconds, the timeline included (a rate of 0 as 1).
double longest_take_seconds(const AppState& app);

// "TAKES  {}" with the number of rows.
std::string takes_heading(size_t rows);

// Background, left edge and heading.
void paint_takes_strip_frame(Painter& painter, const TakesStripLayout& layout, size_t rows, const ThemePalette& pal);

// What the list asked for this frame, applied after it in this order.
struct TakesListRequests {
  std::optional<uint32_t> flip_play_along;  // a take number
  std::optional<size_t> load;               // an index into AppState::takes
  std::optional<size_t> ask_delete;
};
void apply_takes_list_requests(AppState& app, const TakesListRequests& requests);

inline constexpr const char* kNewTakeTooltip =
    "New take: keep this recording as a take and start a clean timeline (Ctrl+T)";

}  // namespace korvane
