#pragma once
// The rows of the takes list: one per kept take and one for the take on the
// timeline, each with its number, length, overview and, for kept takes, the
// play-along switch. Layout and painting here; the toolkit side (scrolling,
// clicks, hover texts, the context menu) is ui/imgui/takes_list.h.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "ui/painter.h"
#include "ui/theme_palette.h"

namespace korvane {

inline constexpr float kTakeRowHeight = 72.0f;
inline constexpr float kTakeRowGap = 8.0f;

struct TakeRow {
  uint32_t number = 0;
  bool kept = false;  // else the take on the timeline
  size_t index = 0;   // into AppState::takes; meaningless for the timeline
  bool operator==(const TakeRow&) const = default;
};

// What every row of one frame reads.
struct TakesPanelView {
  std::span<const TakeRow> rows;
  const AppState* app = nullptr;
  const TakeOverview* timeline_overview = nullptr;
  double longest_seconds = 0.0;
  ThemePalette pal;
};

// Row i of a list whose first row starts at `top`.
UiRect take_row_rect(float left, float right, float top, size_t i);
// Height of the list's content.
float take_rows_height(size_t count);
UiRect take_switch_rect(UiRect row);
UiRect take_overview_box(UiRect row);

// Columns the row's overview spans in a box `box_width` points wide, so
// that all rows share one time scale and the longest fills its box.
int take_overview_columns(double row_seconds, double longest_seconds, float box_width);

// Bar of overview column c of w: the largest max and smallest min of the
// pairs it covers, both starting at 0, NaN skipped, within [-1, 1].
OverviewPair take_overview_column(const TakeOverview& overview, int c, int w);

struct TakeRowState {
  bool hovered = false;
  bool switch_hovered = false;
};

void paint_take_row(Painter& painter, UiRect row, const TakeRow& take, const TakesPanelView& view,
                    TakeRowState state);

// The row's hover text, the switch's when the pointer is over it.
std::string_view take_row_tooltip(const TakeRow& row, bool over_switch, bool playing_along);

bool plays_along(const AppState& app, uint32_t number);

}  // namespace korvane
