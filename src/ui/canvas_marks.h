#pragma once
// The document's loops, first downbeat, markers and regions on the canvas,
// with the tempo and meter badges of tempo markers and the window's own
// badges at the document start. Painted over the lanes and into the ruler
// (the 4-point bands sit just above the lanes).
#include <cstddef>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "tempo/tempo_map.h"
#include "ui/painter.h"
#include "ui/tempo_badges.h"
#include "ui/theme_palette.h"

namespace korvane {

// "Loop" when the document has one loop, else "Loop {n}" (n from 1).
std::string loop_label(size_t number, size_t loop_count);

// The ramp a tempo marker starts: the direction of the map's first ramping
// segment that begins exactly at the marker; none without the ramp flag.
RampKind marker_ramp(const Marker& marker, const TempoMap& map);

// The window's own badges at the document start: WindowBadges
// (doc/marks_index.h).

// Paints every mark in its order: loops, downbeat, markers and regions,
// then the window's badges. Only the marks the index finds near the view
// are visited; those that cannot reach the lanes are skipped.
void draw_canvas_marks(const AppState& app, Painter& painter, UiRect lanes, const ThemePalette& palette);

}  // namespace korvane
