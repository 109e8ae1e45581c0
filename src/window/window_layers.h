#pragma once
// The canvas layers of the program's window: each place of the painting
// order filled from the folder that draws it.
#include "platform/shell.h"
#include "spectrum/spectrogram_render.h"
#include "ui/main_canvas.h"

namespace korvane {

class WindowCanvasLayers : public CanvasLayers {
 public:
  void takes_strip(AppState& app, Painter& painter, UiRect strip, const ThemePalette& pal) override;
  void spectrogram(AppState& app, Painter& painter, UiRect lanes, const ThemePalette& pal) override;
  void frequency_labels(AppState& app, Painter& painter, const CanvasLayout& layout, const ThemePalette& pal) override;

  float zoom = kGuiZoom;  // desktop points per GUI point, for the toolkit's parts

 private:
  SpectrogramImage spectrogram_image_;  // reused from one picture to the next
};

}  // namespace korvane
