/*
 * Splits the central panel into the takes strip, scroller, ruler, lanes and, in the Spectrum view,
 * a waveform strip beneath them. The lanes and the bands that line up with them are inset by the
 * label column on the left and the meter on the right.
 */
#include "ui/canvas_layout.h"

namespace korvane {

CanvasLayout canvas_layout(UiRect area, bool show_takes, bool scroller_above, DisplayMode display) {
  CanvasLayout l;
  l.canvas = area;
  // The takes strip is taken from the right edge only when the panel is wider than the minimum.
  if (show_takes && area.width() > kTakesStripMinCanvas) {
    l.takes_strip = UiRect{area.right - kTakesStripWidth, area.top, area.right, area.bottom};
    l.canvas.right = area.right - kTakesStripWidth;
  }
  const float lanes_left = l.canvas.left + kLaneLabelWidth;
  const float lanes_right = l.canvas.right - kMeterWidth;
  l.content_top = l.canvas.top;
  l.content_bottom = l.canvas.bottom;
  if (scroller_above) {
    l.scroller = {lanes_left, l.canvas.top, lanes_right, l.canvas.top + kScrollerHeight};
    // A 2-point gap separates the scroller from the ruler or the lanes.
    l.content_top = l.canvas.top + kScrollerHeight + 2.0f;
  } else {
    l.scroller = {lanes_left, l.canvas.bottom - kScrollerHeight, lanes_right, l.canvas.bottom};
    l.content_bottom = l.canvas.bottom - kScrollerHeight - 2.0f;
  }
  const float lanes_top = l.content_top + kRulerHeight;
  l.ruler = {lanes_left, l.content_top, lanes_right, lanes_top};
  l.lanes = {lanes_left, lanes_top, lanes_right, l.content_bottom};
  // The 52-point strip and its 2-point gap are added only when more than 132 points are available,
  // so the lanes keep over 78.
  if (display == DisplayMode::Spectrum && l.content_bottom - lanes_top > 132.0f) {
    l.waveform_strip = UiRect{lanes_left, l.content_bottom - 52.0f, lanes_right, l.content_bottom};
    l.lanes.bottom = l.content_bottom - 54.0f;
  }
  l.drawable = l.lanes.width() >= kMinLanesSize && l.lanes.height() >= kMinLanesSize;
  return l;
}

}  // namespace korvane
