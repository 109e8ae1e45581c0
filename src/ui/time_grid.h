#pragma once
// The beat grid over the lanes and the time ruler above them, in seconds,
// samples or bars. Steps keep grid lines at least 14 points apart and ruler
// labels 70 or 90 points apart, so what one frame draws is bounded by the
// canvas width, never by the length of the audio.
#include <cstdint>
#include <string>

#include "app/app_state.h"
#include "ui/painter.h"
#include "ui/theme_palette.h"
#include "tempo/tempo_map.h"

namespace korvane {

// The style the canvas asks for: over the waveform, over the spectrogram,
// or inside the selection or punch-in highlight.
inline constexpr int kGridOverWaveform = 0;
inline constexpr int kGridOverSpectrogram = 1;
inline constexpr int kGridInHighlight = 2;

struct GridPen {
  float width = 1.0f;
  Rgba colour;
  bool operator==(const GridPen&) const = default;
};

enum class GridLineKind : uint8_t { Bar, Beat, SubBeat };

struct GridPens {
  GridPen bar;
  GridPen beat;
  GridPen sub_beat;
  const GridPen& of(GridLineKind k) const { return k == GridLineKind::Bar ? bar : k == GridLineKind::Beat ? beat : sub_beat; }
};

GridPens grid_pens(int style, bool invert_grid, bool dark, const ThemePalette& palette);

// A whole beat whose count from the segment's first beat is a multiple of
// the bar is a bar line; another whole beat a beat line; the rest sub-beats.
GridLineKind grid_line_kind(double beat, double start_beat, uint32_t beats_per_bar);

// Beats between grid lines: 0.25 doubled while lines would be closer than
// 14 points. `k` is points per sample; k = 0 gives an infinite step.
double grid_line_step(double samples_per_beat, double k);
// Beats between bar numbers: one bar when a bar is 70 points wide, else the
// fewest doubled bars that are.
double bar_label_step(double samples_per_beat, uint32_t beats_per_bar, double k);
// Samples between labels in the Samples format: the 1-2-5 series up to 90
// points apart.
double sample_label_step(double k);
// Samples between labels in the Seconds format.
double seconds_label_step(uint32_t rate, double k);

// "1:05" from a minute on, "5s" on whole seconds, else "0.25s".
std::string seconds_label(double pos, uint32_t rate);

// Draws the grid over `lanes` and the ruler in `ruler`. Without audio and
// without a recording only the ruler's bottom rule is drawn.
void draw_time_grid(const AppState& app, Painter& painter, UiRect ruler, UiRect lanes, const ThemePalette& palette,
                    int style);

}  // namespace korvane
