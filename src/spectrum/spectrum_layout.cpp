/*
 * Works out the geometry of a spectrogram without drawing it: the clamped image size, a
 * power-of-two transform size, which transform bins each row shows, a periodic Hann window, and
 * how the columns are split among workers. The functions share no state. spectrum_bands reads bins
 * 0 up to half the transform size less one, so the fft_size passed to it should be the one
 * spectrum_fft_size returns.
 */
#include "spectrum/spectrum_layout.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace korvane {

namespace {

// A bin position within 0 .. last; NaN (a rate of 0) gives bin 0.
float clamp_bin(float x, float last) {
  if (!(x > 0.0f)) return 0.0f;
  return std::min(x, last);
}

}  // namespace

SpectrumImageSize spectrum_image_size(uint64_t width_px, uint64_t height_px, bool draft) {
  // Draft halves the width before the clamp, so 1000 px gives 500 columns and 20 px gives 10,
  // raised to 16.
  const uint64_t width = draft ? width_px >> 1 : width_px;
  return {std::min<uint64_t>(std::max<uint64_t>(width, 16), 4096),
          std::min<uint64_t>(std::max<uint64_t>(height_px, 16), 1400)};
}

uint64_t spectrum_fft_size(uint64_t bands) {
  // Past 16384 the answer is 16384 anyway; the cap keeps 2 × bands in range.
  const uint64_t want = 2 * std::min<uint64_t>(bands, 16384);
  // bands 300 gives want 600 and bit_ceil 1024. bands 100 gives 200, rounded to 256. bands 0 gives
  // bit_ceil(0) = 1, which the clamp lifts to 256.
  return std::clamp<uint64_t>(std::bit_ceil(want), 256, 16384);
}

std::vector<SpectrumBand> spectrum_bands(uint64_t rows, uint32_t rate, uint64_t fft_size, bool natural_scale) {
  const uint64_t half = fft_size / 2;
  const uint64_t last = half - 1;
  const float last_f = static_cast<float>(last);
  const float nyq = static_cast<float>(rate) / 2.0f;
  // At 48000 Hz with fft_size 1024, nyq is 24000, half is 512 and each bin spans 46.875 Hz.
  const float bin_hz = nyq / static_cast<float>(half);
  const float rows_f = static_cast<float>(rows);
  auto freq = [&](uint64_t r) {
    const float x = static_cast<float>(r);
    // Row 0 sits at 20 Hz and row `rows` at nyq, each row a fixed ratio above the one before.
    if (natural_scale) return 20.0f * std::pow(nyq / 20.0f, x / rows_f);
    return nyq * x / rows_f;
  };
  std::vector<SpectrumBand> bands(rows);
  for (uint64_t r = 0; r < rows; ++r) {
    const float b_lo = clamp_bin(freq(r) / bin_hz, last_f);
    const float b_hi = clamp_bin(freq(r + 1) / bin_hz, last_f);
    SpectrumBand& b = bands[r];
    // A row wider than one bin covers every bin it touches. For b_lo 10.4 and b_hi 13.2 that is
    // bins 10 ..= 14, and w is -1.
    if (b_hi - b_lo > 1.0f) {
      b = {static_cast<uint64_t>(b_lo), static_cast<uint64_t>(std::ceil(b_hi)), -1.0f};
    } else {
      // A row narrower than a bin reads at its centre. c = 10.3 gives lo 10, hi 11 and w 0.3. At
      // the last bin, hi stays equal to lo.
      const float c = clamp_bin((b_lo + b_hi) / 2.0f, last_f);
      const auto whole = static_cast<uint64_t>(c);
      b = {whole, std::min(whole + 1, last), c - std::floor(c)};
    }
  }
  return bands;
}

std::vector<float> hann_window(uint64_t n) {
  std::vector<float> w(n);
  const float two_pi = 6.28318530717958647692f;
  for (uint64_t i = 0; i < n; ++i) {
    // Dividing by n rather than n - 1 makes the window periodic: n = 4 gives 0, 0.5, 1, 0.5.
    w[i] = 0.5f - 0.5f * std::cos(two_pi * static_cast<float>(i) / static_cast<float>(n));
  }
  return w;
}

std::vector<ColumnRange> spectrum_column_ranges(uint64_t columns, uint64_t workers) {
  workers = std::max<uint64_t>(workers, 1);
  // Ceiling division, then rounded up to even and to at least 2. 10 columns over 4 workers gives
  // chunk 3, raised to 4, so there are three ranges: [0,4), [4,8) and [8,10). With 0 columns the
  // result is empty.
  uint64_t chunk = (columns + workers - 1) / workers;
  if (chunk % 2 == 1) ++chunk;
  chunk = std::max<uint64_t>(chunk, 2);
  std::vector<ColumnRange> ranges;
  for (uint64_t start = 0; start < columns; start += chunk) ranges.push_back({start, std::min(start + chunk, columns)});
  return ranges;
}

}  // namespace korvane
