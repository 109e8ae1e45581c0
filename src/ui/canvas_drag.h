#pragma once
// Primary-button drags on the lanes: a new selection, a selection edge, a
// marker or region edge, the boundary of two adjacent regions, a whole
// region, a loop point, the downbeat and the tempo. A drag's undo entry is
// taken once at its start; every frame after changes the document in place
// (copied only while shared), and the engine gets the result at release.
// Also the hit tests and the pointer-to-sample mapping the rest of the
// canvas's pointer handling shares.
#include <cstdint>
#include <optional>

#include "app/app_state.h"
#include "ui/painter.h"
#include "ui/pointer_frame.h"

namespace korvane {

// Points within which a marker edge or loop point is hit (strictly below).
inline constexpr float kEdgeHitPoints = 7.0f;

// The sample under x in the lanes, unrounded.
double raw_sample_position(const AppState& app, const UiRect& lanes, float x);
// The sample a pointer at x stands for: rounded with Ctrl held, else
// snapped; at most the length, 0 without channels.
uint64_t resolved_position(const AppState& app, const UiRect& lanes, float x, bool ctrl);

struct RegionHit {
  uint64_t index = 0;   // of the region in the marker list
  uint64_t offset = 0;  // position - region start
  uint64_t len = 0;
};
// The region under `position` (regions shown): the selected item when it is
// one of those, else the shortest, the first of equally short ones.
std::optional<RegionHit> find_region_at(const AppState& app, double position);

// The marker whose label, or the region whose top band, lies under (x, y)
// in the label strip along the top of the lanes (regions shown).
std::optional<uint64_t> hit_test_label_strip(const AppState& app, const TextMeasurer& measurer, float x, float y,
                                             const UiRect& lanes);

struct EdgeHit {
  uint64_t index = 0;  // marker or loop
  uint8_t edge = 0;    // 0 start, 1 end
};
// The marker position or region end nearest to x within 7 points; earlier
// entries and start edges win ties.
std::optional<EdgeHit> nearest_marker_edge(const AppState& app, const UiRect& lanes, float x);
// The same over the loops' starts and ends.
std::optional<EdgeHit> nearest_loop_point(const AppState& app, const UiRect& lanes, float x);

// The drag's press, follow and release for this frame of the lanes'
// response.
void canvas_drag_step(AppState& app, PointerFrame& frame, const AreaResponse& lanes_response, const UiRect& lanes);

// The pointer's look over the lanes and during a drag.
void canvas_drag_cursor(const AppState& app, PointerFrame& frame, const AreaResponse& lanes_response,
                        const TextMeasurer& measurer, const UiRect& lanes);

}  // namespace korvane
