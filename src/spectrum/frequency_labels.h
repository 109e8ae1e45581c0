#pragma once
// The frequency labels at the left of the Spectrum view, in place of the
// lane labels.
#include <cstdint>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "ui/canvas_layout.h"
#include "ui/painter.h"
#include "ui/theme_palette.h"

namespace korvane {

struct FrequencyLabel {
  std::string text;
  float fraction = 0.0f;  // of the lanes' height, from the bottom
  bool operator==(const FrequencyLabel&) const = default;
};

// "0 Hz", "500 Hz", "1 kHz", "22 kHz": the number in its shortest form.
std::string frequency_text(double hz);

// With `natural_scale` the round frequencies from 100 Hz to 20 kHz below
// half the rate; otherwise every 1, 2, 5 or 10 kHz from 0 up to half the
// rate, the finest step that leaves 34 points between labels.
std::vector<FrequencyLabel> frequency_labels(uint32_t rate, bool natural_scale, float lanes_height);

void draw_frequency_labels(const AppState& app, Painter& painter, const CanvasLayout& layout, const ThemePalette& pal);

}  // namespace korvane
