#pragma once
// The main canvas of a window: waveform lanes and/or spectrogram with the
// ruler, selection, punch-in range, playhead, meter, scroller and, when on,
// the takes strip. Nothing is retained between frames but the caches and
// the canvas width in AppState.
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/app_state.h"
#include "ui/canvas_layout.h"
#include "ui/painter.h"
#include "ui/pointer_frame.h"
#include "ui/theme_palette.h"

namespace korvane {

// The layers of the canvas that live in their own files. Each is called at
// its place in the painting order. The grid, the marks, the Amp preview,
// the pointer handling, the meter and the two strips run by default; the
// takes strip, the spectrogram and its frequency labels need the toolkit's
// pictures and threads, so their defaults paint nothing and the window's
// layers (window/window_layers.h) paint them. Tests override a layer to see
// its place.
class CanvasLayers {
 public:
  virtual ~CanvasLayers() = default;
  virtual void takes_strip(AppState&, Painter&, UiRect /*strip*/, const ThemePalette&) {}
  // Senses clicks and drags on the lanes and the ruler and applies them.
  virtual void handle_pointer(AppState&, PointerFrame&, const TextMeasurer&, UiRect lanes, UiRect ruler);
  // Style 0 over the waveform, 1 over the spectrogram, 2 inside the
  // selection and the punch-in range.
  virtual void time_grid(AppState&, Painter&, UiRect ruler, UiRect lanes, const ThemePalette&, int style);
  virtual void spectrogram(AppState&, Painter&, UiRect /*lanes*/, const ThemePalette&) {}
  virtual void frequency_labels(AppState&, Painter&, const CanvasLayout&, const ThemePalette&) {}
  // The Amp dialog's preview over the lanes, while that dialog is open.
  virtual void amp_preview(AppState&, Painter&, UiRect lanes, float lane_height, uint64_t lane_count,
                           const ThemePalette&);
  // Loops, downbeat, markers and regions with their badges.
  virtual void markers(AppState&, Painter&, const CanvasLayout&, const ThemePalette&);
  // The level meter with the input-gain line.
  virtual void meter(AppState&, Painter&, const CanvasLayout&, const ThemePalette&, PointerFrame&);
  virtual void waveform_strip(AppState&, Painter&, UiRect strip, const ThemePalette&, PointerFrame&);
  virtual void scroller(AppState&, Painter&, UiRect strip, const ThemePalette&, PointerFrame&);
};

// The canvas's own colours beside the palette.
struct CanvasColours {
  Rgba gradient_top;
  Rgba gradient_bottom;
  Rgba punch_fill;
  Rgba punch_wave;
  Rgba selection_wave;
  Rgba disinterleave_wave;
  Rgba ghost_live;
};
CanvasColours canvas_colours(bool dark);

// x of sample position s in the lanes area.
inline float sample_x(const UiRect& lanes, double view_start, double view_len, double s) {
  return lanes.left + static_cast<float>((s - view_start) / view_len * static_cast<double>(lanes.width()));
}

// The shown part of [a, b) clamped to the lanes area, when visible.
std::optional<UiRect> visible_range(const UiRect& lanes, double view_start, double view_len, uint64_t a,
                                    uint64_t b);

// A label left-aligned at x and vertically centred on y_centre, as the lane
// and frequency labels are.
void vertical_text_centred(Painter& p, float x, float y_centre, std::string_view s, float size, Rgba c);

// The three texts of a lane's labels: "{}0 dB", "-12", "-inf" with the
// prefix "L ", "R " or nothing.
const char* lane_label_prefix(WaveLayout layout, size_t lane, size_t channel_count);

// Draws the canvas over `area` and runs its pointer areas with `pointer`.
void draw_main_view(AppState& app, Painter& painter, UiRect area, CanvasLayers& layers, PointerFrame& pointer);

}  // namespace korvane
