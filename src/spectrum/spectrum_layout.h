#pragma once
// The arithmetic of a spectrogram image, apart from any drawing: its size in
// pixels, the transform size, the frequency band of every row, the analysis
// window and the column ranges the workers take.
#include <cstdint>
#include <vector>

namespace korvane {

// Columns and rows of the image.
struct SpectrumImageSize {
  uint64_t columns = 0;
  uint64_t rows = 0;
  bool operator==(const SpectrumImageSize&) const = default;
};

// One column per pixel up to 4096 (half as many with `draft`), one row per
// pixel up to 1400, and never fewer than 16 of either.
SpectrumImageSize spectrum_image_size(uint64_t width_px, uint64_t height_px, bool draft);

// The transform size for `bands`: the next power of two of 2 × bands,
// within 256 .. 16384.
uint64_t spectrum_fft_size(uint64_t bands);

// The bins one image row shows. w < 0: the largest magnitude of bins
// lo_bin ..= hi_bin. w >= 0: the row lies inside one bin and interpolates
// from lo_bin toward hi_bin by w.
struct SpectrumBand {
  uint64_t lo_bin = 0;
  uint64_t hi_bin = 0;
  float w = -1.0f;
  bool operator==(const SpectrumBand&) const = default;
};

// One band per row, the lowest frequency first: evenly spaced from 0 Hz to
// half the rate, or with `natural_scale` spaced by ratio from 20 Hz.
std::vector<SpectrumBand> spectrum_bands(uint64_t rows, uint32_t rate, uint64_t fft_size, bool natural_scale);

// Periodic Hann window of n points.
std::vector<float> hann_window(uint64_t n);

// A worker's columns [start, end).
struct ColumnRange {
  uint64_t start = 0;
  uint64_t end = 0;
  bool operator==(const ColumnRange&) const = default;
};

// The columns split over at most `workers` ranges. Every range but the last
// has an even length, so the two columns that share a transform always fall
// in the same range and the image does not depend on the worker count.
std::vector<ColumnRange> spectrum_column_ranges(uint64_t columns, uint64_t workers);

}  // namespace korvane
