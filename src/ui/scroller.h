#pragma once
// Two strips that the canvas runs itself: the scroller, whose thumb shows
// the visible part of the whole sample and moves the view or one of its
// edges, and the spectrum view's waveform strip, which places the play
// position. Both change the view or the play position at once, without
// commands and without undo.
#include "app/app_state.h"
#include "ui/painter.h"
#include "ui/pointer_frame.h"
#include "ui/theme_palette.h"

namespace korvane {

// The thumb's left and right x in a strip from `left`, `width` wide.
struct ThumbSpan {
  float x0 = 0.0f;
  float x1 = 0.0f;
};
// At least 10 points wide, widened to the right.
ThumbSpan scroller_thumb(const AppState& app, float left, float width);

void draw_scroller(AppState& app, Painter& painter, UiRect strip, const ThemePalette& palette, PointerFrame& frame);

void draw_waveform_strip(AppState& app, Painter& painter, UiRect strip, const ThemePalette& palette,
                         PointerFrame& frame);

}  // namespace korvane
