#pragma once
// The spectrogram over the lanes of the Spectrum and Dual views. The
// picture is computed on the window's threads only when the document, the
// view, the pixel size of the lanes or a spectrogram setting changed;
// otherwise the picture kept under the texture key "spectrum" is painted.
#include <memory>
#include <vector>

#include "app/app_state.h"
#include "spectrum/spectrogram_render.h"
#include "ui/painter.h"

namespace korvane {

inline constexpr const char* kSpectrumTexture = "spectrum";

// The key of the picture for `lanes` at `pixels_per_point`.
SpectrogramKey spectrogram_key(const AppState& app, UiRect lanes, float pixels_per_point);

// The document's mono mix, made anew when the audio generation changed, or
// extended over what a recording appended.
std::shared_ptr<const std::vector<float>> refresh_mono_mix(AppState& app);

// Paints the spectrogram over `lanes`, computing it first when its key
// changed. An empty document paints nothing. The image is computed into
// `scratch`, whose memory the next picture of that size reuses.
void draw_spectrogram(AppState& app, Painter& painter, UiRect lanes, SpectrogramImage& scratch);
void draw_spectrogram(AppState& app, Painter& painter, UiRect lanes);

}  // namespace korvane
