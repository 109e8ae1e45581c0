#pragma once
// The mini view: record, stop, play and expand buttons, two level meters,
// the time, and a strip with the sample's overview (or the recording's
// level history) that places the play position when clicked.
#include <optional>
#include <string>

#include "app/app_state.h"
#include "ui/painter.h"
#include "ui/pointer_frame.h"
#include "ui/theme_palette.h"

namespace korvane {

// "{:02}:{:02}:{:02}.{:03}" of `samples` at `rate`, without a leading
// "00:" hour.
std::string mini_time_text(double samples, uint32_t rate);

// Where the status message goes in the strip (its backing): right-aligned
// at the strip's top, clear of the strip's label, whose right end is
// `label_right`, and inside the strip. None when it does not fit there: the
// compact view then leaves the message out rather than clip it.
std::optional<UiRect> mini_status_place(UiRect strip, float label_right, Pt text);

// Draws the mini view over `area` and pushes the commands its buttons ask
// for; hover texts, the cursor and redraw requests go through `frame`.
void draw_mini_view(AppState& app, Painter& painter, UiRect area, PointerFrame& frame, const TextMeasurer& measurer);

// One 32 × 32 button with its icon; returns whether it was clicked.
enum class MiniIcon : uint8_t { Record, Stop, Play, Pause, Expand };
bool mini_icon_button(Painter& painter, PointerFrame& frame, const ThemePalette& pal, UiRect r, PointerArea id,
                      MiniIcon icon, bool highlight, const std::string& tooltip);

}  // namespace korvane
