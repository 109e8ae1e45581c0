/*
 * Fills the window's spectrogram and frequency-label layers by forwarding to the spectrum drawing
 * functions. Each spectrogram call reuses the member image from the previous frame.
 */
#include "ui/imgui/window_layers.h"

#include "spectrum/frequency_labels.h"
#include "spectrum/spectrogram_view.h"

namespace korvane {

void WindowCanvasLayers::spectrogram(AppState& app, Painter& painter, UiRect lanes, const ThemePalette&) {
  draw_spectrogram(app, painter, lanes, spectrogram_image_);
}

void WindowCanvasLayers::frequency_labels(AppState& app, Painter& painter, const CanvasLayout& layout,
                                          const ThemePalette& pal) {
  draw_frequency_labels(app, painter, layout, pal);
}

}  // namespace korvane
