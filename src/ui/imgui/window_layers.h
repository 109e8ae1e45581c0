#pragma once
// The canvas layers of the program's window: each place of the painting
// order filled from the folder that draws it.
#include "spectrum/spectrogram_render.h"
#include "ui/main_canvas.h"

namespace korvane {

class WindowCanvasLayers : public CanvasLayers {
 public:
  void spectrogram(AppState& app, Painter& painter, UiRect lanes, const ThemePalette& pal) override;
  void frequency_labels(AppState& app, Painter& painter, const CanvasLayout& layout, const ThemePalette& pal) override;

 private:
  SpectrogramImage spectrogram_image_;  // reused from one picture to the next
};

}  // namespace korvane
