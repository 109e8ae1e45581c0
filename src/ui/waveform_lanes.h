#pragma once
// The document's audio as waveform lanes inside a rectangle of the canvas,
// drawn from per-column peaks that are recomputed only when the document,
// the view or the lane layout changed.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "ui/painter.h"
#include "ui/theme_palette.h"

namespace korvane {

// The channels that make up each lane of a layout (Mono: one lane of all
// channels, averaged). A document without channels has no lanes.
std::vector<std::vector<size_t>> lane_channels(WaveLayout layout, size_t channel_count);

// The value a lane shows at sample s: its channel's sample, or the mean of
// its channels (a channel shorter than s counts as silence there).
float lane_value(const ChannelBuffers& channels, const std::vector<size_t>& lane, uint64_t s);

// Samples [lo, hi) of column i of `columns` over the view, clamped to
// `length`; lo >= hi means the column holds no sample.
std::pair<uint64_t, uint64_t> column_span(uint64_t i, uint64_t columns, double view_start, double view_len,
                                          uint64_t length);

// The lanes of the window's peak cache for the current document, view and
// layout, recomputed first when their key changed.
const std::vector<PeakLane>& refresh_peak_cache(AppState& app, uint64_t columns);

// The colour of lane `lane` before any shading (see draw_waveform_lanes).
Rgba lane_colour(WaveLayout layout, size_t lane, bool dark, DisplayMode display, const ThemePalette& palette,
                 std::optional<Rgba> override_colour);

// Whether stacked lanes of `lane_height` points are thinner than a pixel:
// every column with audio then lights its lane's rows whatever its values,
// so the stack is drawn as one block and its lanes get no labels.
bool stacked_lanes_merged(float lane_height, uint64_t lane_count, float pixels_per_point);

// Overlapping lanes (one lane height for all) past this many are drawn as
// one: the envelope of their channels, in the colour they share.
inline constexpr size_t kMostOverlaidLanes = 16;

// Draws every lane of the current document into `rect`. The caller stacks
// `lane_count` lanes of `lane_height` (the channel count for Stacked, 1
// otherwise); an override colour replaces the lanes' own colour.
void draw_waveform_lanes(AppState& app, Painter& painter, UiRect rect, float lane_height, uint64_t lane_count,
                         const ThemePalette& palette, std::optional<Rgba> override_colour);

// Draws the comparison ghost (`AppState.ghost_doc`) like draw_waveform_lanes
// in `colour`, from its own peak cache, which keeps its summaries for as long
// as the ghost is shown.
void draw_ghost_lanes(AppState& app, Painter& painter, UiRect rect, float lane_height, uint64_t lane_count,
                      const ThemePalette& palette, Rgba colour);

}  // namespace korvane
