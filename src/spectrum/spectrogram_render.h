#pragma once
// Computing a spectrogram image: one column per slice of the view, one row
// per frequency band, each pixel the palette colour of its band's level.
// Workers each take a range of columns; two columns share one complex
// transform (one as its real, the other as its imaginary input).
#include <cstdint>
#include <memory>
#include <vector>

#include "spectrum/level_index.h"
#include "spectrum/spectrum_layout.h"
#include "spectrum/spectrum_palette.h"

namespace korvane {

class ThreadPool;

// What one worker reads; everything it points to outlives the worker.
struct SpectrogramJob {
  const float* mono = nullptr;  // the mono mix
  uint64_t mono_len = 0;
  const float* window = nullptr;        // fft_size points
  const SpectrumBand* bands = nullptr;  // rows of them, the lowest first
  const Rgba* palette = nullptr;        // kSpectrumPaletteSize colours
  uint64_t col_start = 0;
  uint64_t col_end = 0;
  uint64_t rows = 0;
  uint64_t fft_size = 0;
  uint64_t half = 0;
  uint64_t view_start = 0;
  uint64_t columns = 0;
  float span = 0.0f;       // view end - view start, in samples
  float mag_scale = 0.0f;  // 2 / the window's sum
  float bin_hz = 0.0f;
  const LevelIndex* levels = nullptr;               // for the gain: 6 dB with `enhanced`, else 0
  const SquareLevelIndex* square_levels = nullptr;  // the same with mag_scale, from squares
  bool weight = false;                              // `natural_weight`
};

// A worker's result: its first column and `rows` pixels per column, column
// after column, the highest band first.
struct ColumnPixels {
  uint64_t first_column = 0;
  std::vector<Rgba> pixels;
};

ColumnPixels render_spectrogram_columns(const SpectrogramJob& job);

// Opaque black: the image before anything is rendered into it.
inline constexpr Rgba kSpectrumBlack{0, 0, 0, 255};

// A whole image, rows top first.
struct SpectrogramImage {
  uint64_t width = 0;
  uint64_t height = 0;
  std::vector<Rgba> pixels;
};

struct SpectrogramRequest {
  std::shared_ptr<const std::vector<float>> mono;
  uint32_t rate = 44'100;
  uint64_t view_start = 0;
  uint64_t view_end = 0;
  SpectrumImageSize size;
  uint64_t bands = 1024;
  SpecGradient gradient = SpecGradient::VioletHeat;
  bool natural_scale = false;
  bool natural_weight = false;
  bool enhanced = false;
};

// The window, bands, palette and shared job fields of one image, made once
// per render and borrowed by every worker.
struct SpectrogramSetup {
  SpectrumImageSize size;
  std::shared_ptr<const std::vector<float>> mono;  // held while workers run
  std::vector<float> window;
  std::vector<SpectrumBand> bands;
  SpectrumPalette palette{};
  SpectrogramJob base;  // every field but the pointers and the range
  bool empty = true;    // nothing to render: the image stays black

  // The job of one worker, pointing into this setup.
  SpectrogramJob job(ColumnRange range) const;
};

SpectrogramSetup spectrogram_setup(const SpectrogramRequest& request);

// The image, its columns split over the pool's threads; every worker has
// finished when it returns. An empty mix or view gives an image that stays
// black. The first form reuses the storage of `image` (a picture of the
// same size needs no new memory; every pixel is written anew).
void render_spectrogram(const SpectrogramSetup& setup, ThreadPool& pool, SpectrogramImage& image);
SpectrogramImage render_spectrogram(const SpectrogramSetup& setup, ThreadPool& pool);
SpectrogramImage render_spectrogram(const SpectrogramRequest& request, ThreadPool& pool);

}  // namespace korvane
