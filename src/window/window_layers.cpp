/*
 * Fills three CanvasLayers slots, each through the drawing function of its own module. The takes
 * strip gets the window's zoom, and the spectrogram reuses the member image across pictures.
 */
#include "window/window_layers.h"

#include "spectrum/frequency_labels.h"
#include "spectrum/spectrogram_view.h"
#include "ui/imgui/takes_list.h"

namespace korvane {

void WindowCanvasLayers::takes_strip(AppState& app, Painter& painter, UiRect strip, const ThemePalette& pal) {
  show_takes_strip(app, painter, strip, pal, zoom);
}

void WindowCanvasLayers::spectrogram(AppState& app, Painter& painter, UiRect lanes, const ThemePalette&) {
  draw_spectrogram(app, painter, lanes, spectrogram_image_);
}

void WindowCanvasLayers::frequency_labels(AppState& app, Painter& painter, const CanvasLayout& layout,
                                          const ThemePalette& pal) {
  draw_frequency_labels(app, painter, layout, pal);
}

}  // namespace korvane
