#pragma once
// While the Amp dialog is open, the range it will change drawn over the
// waveform lanes as it would look with the dialog's gains, in the accent
// colour. The document is untouched until the dialog applies.
#include <cstddef>
#include <cstdint>

#include "app/app_state.h"
#include "ui/painter.h"
#include "ui/theme_palette.h"

namespace korvane {

// The gain lane `lane` previews with: channel 0 takes g_left, the others
// g_right, Mono their mean.
float amp_lane_gain(WaveLayout layout, size_t lane, size_t channel_count, float g_left, float g_right);

// Draws the preview when the open dialog is Amp and the view shows lanes.
void draw_amp_preview(AppState& app, Painter& painter, UiRect lanes, float lane_height, uint64_t lane_count,
                      const ThemePalette& palette);

}  // namespace korvane
