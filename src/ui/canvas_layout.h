#pragma once
// Geometry of the main canvas, recomputed every frame from the central
// panel's rectangle. All values in GUI points.
#include <optional>

#include "app/settings_types.h"
#include "ui/painter.h"

namespace korvane {

inline constexpr float kTakesStripWidth = 232.0f;
inline constexpr float kTakesStripMinCanvas = 592.0f;  // the strip shows only above this width
inline constexpr float kLaneLabelWidth = 58.0f;
inline constexpr float kMeterWidth = 36.0f;
inline constexpr float kScrollerHeight = 16.0f;
inline constexpr float kRulerHeight = 22.0f;
inline constexpr float kMinLanesSize = 40.0f;

struct CanvasLayout {
  UiRect canvas;                       // the panel less the takes strip
  std::optional<UiRect> takes_strip;   // the rightmost 232 points when shown
  float content_top = 0.0f;
  float content_bottom = 0.0f;
  UiRect scroller;                     // across the lanes' width
  UiRect ruler;                        // lanes left .. right, content top .. lanes top
  UiRect lanes;
  std::optional<UiRect> waveform_strip;  // the spectrum view's strip under the lanes
  bool drawable = false;               // lanes at least 40 × 40
};

CanvasLayout canvas_layout(UiRect area, bool show_takes, bool scroller_above, DisplayMode display);

}  // namespace korvane
