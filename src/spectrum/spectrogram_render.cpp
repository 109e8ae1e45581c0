#include "spectrum/spectrogram_render.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <new>

#include "bpm/fft.h"
#include "doc/numeric.h"
#include "doc/thread_pool.h"

namespace korvane {

namespace {

// Where a worker puts pixel (column, row): its own list, column after
// column, or straight into the image's rows.
struct PixelSink {
  Rgba* base;
  uint64_t column_step;
  uint64_t row_step;
  Rgba& at(uint64_t local_column, uint64_t row) const { return base[local_column * column_step + row * row_step]; }
};

// The sample at the centre of column c, in 32-bit arithmetic. Past the end
// of the mix every frame reads zeros, so the index is capped there and the
// signed arithmetic below never overflows.
int64_t column_centre(const SpectrogramJob& j, uint64_t c) {
  const float x =
      (static_cast<float>(c) + 0.5f) * j.span / static_cast<float>(j.columns) + static_cast<float>(j.view_start);
  return static_cast<int64_t>(std::min(trunc_to_u64(x), j.mono_len + j.fft_size));
}

// The windowed frame starting at sample `first` (zeros outside the mix)
// into the real or the imaginary parts of `in`.
void load_frame(const SpectrogramJob& j, int64_t first, float* in, size_t part) {
  const auto n = static_cast<int64_t>(j.fft_size);
  const auto len = static_cast<int64_t>(j.mono_len);
  const int64_t from = std::clamp<int64_t>(-first, 0, n);
  const int64_t to = std::clamp<int64_t>(len - first, from, n);
  for (int64_t i = 0; i < from; ++i) in[2 * i + part] = 0.0f;
  for (int64_t i = from; i < to; ++i) in[2 * i + part] = j.mono[first + i] * j.window[i];
  for (int64_t i = to; i < n; ++i) in[2 * i + part] = 0.0f;
}

// Whether the frame starting at `first` lies wholly inside the mix.
bool inside(const SpectrogramJob& j, int64_t first) {
  return first >= 0 && first + static_cast<int64_t>(j.fft_size) <= static_cast<int64_t>(j.mono_len);
}

// Two windowed frames inside the mix in one pass: the common case.
void load_frames(const SpectrogramJob& j, int64_t first_a, int64_t first_b, float* in) {
  const float* a = j.mono + first_a;
  const float* b = j.mono + first_b;
  for (uint64_t i = 0; i < j.fft_size; ++i) {
    in[2 * i] = a[i] * j.window[i];
    in[2 * i + 1] = b[i] * j.window[i];
  }
}

// The two real spectra packed into one complex transform Z of x = a + i b:
// A[k] = |Z[k] + conj Z[N-k]| / 2 and B[k] = |Z[k] - conj Z[N-k]| / 2.
// Kept as squares in double (hypot's way: no overflow, no loss); the root
// is taken only for the bins a row shows.
void separate(const SpectrogramJob& j, const std::complex<float>* z, double* a, double* b) {
  const uint64_t n = j.fft_size;
  auto square = [](float x, float y) { return static_cast<double>(x) * x + static_cast<double>(y) * y; };
  auto pair = [&](uint64_t k, std::complex<float> zk, std::complex<float> zn) {
    a[k] = square((zk.real() + zn.real()) / 2.0f, (zk.imag() - zn.imag()) / 2.0f);
    b[k] = square((zk.real() - zn.real()) / 2.0f, (zk.imag() + zn.imag()) / 2.0f);
  };
  pair(0, z[0], z[0]);  // Z[N] is Z[0]
  for (uint64_t k = 1; k <= j.half; ++k) pair(k, z[k], z[n - k]);
}

// A bin's magnitude from its square, scaled for the window.
inline float magnitude(const SpectrogramJob& j, double square) {
  return static_cast<float>(std::sqrt(square)) * j.mag_scale;
}

// Weights that tilt the display toward high frequencies (1 kHz unchanged).
std::vector<float> band_weights(const SpectrogramJob& j) {
  std::vector<float> w(j.rows, 1.0f);
  if (!j.weight) return w;
  for (uint64_t r = 0; r < j.rows; ++r) {
    w[r] = std::sqrt(std::max(static_cast<float>(j.bands[r].lo_bin) * j.bin_hz, 20.0f) / 1000.0f);
  }
  return w;
}

// One column from the squares of its bins. The magnitude grows with its
// square, so the largest square gives the largest magnitude; NaN squares are
// passed over like NaN magnitudes. A NaN value (from a NaN or infinite
// sample) counts as the floor.
void paint_column(const SpectrogramJob& j, const double* squares, const std::vector<float>& weights,
                  const PixelSink& sink, uint64_t local) {
  Rgba* column = &sink.at(local, 0);
  for (uint64_t r = 0; r < j.rows; ++r) {
    const SpectrumBand& band = j.bands[r];
    size_t index;
    if (band.w < 0.0f) {
      const uint64_t hi = std::min(band.hi_bin, j.half);
      double largest = 0.0;
      for (uint64_t k = band.lo_bin; k <= hi; ++k) {
        if (squares[k] > largest) largest = squares[k];
      }
      index = j.weight ? (*j.levels)(magnitude(j, largest) * weights[r]) : (*j.square_levels)(largest);
    } else {
      const float lo = magnitude(j, squares[band.lo_bin]);
      float v = lo + band.w * (magnitude(j, squares[band.hi_bin]) - lo);
      if (j.weight) v = v * weights[r];
      index = (*j.levels)(v);
    }
    column[(j.rows - 1 - r) * sink.row_step] = j.palette[index];
  }
}

void render_into(const SpectrogramJob& j, const PixelSink& sink) {
  ForwardFft fft(j.fft_size);
  std::vector<double> a(j.half + 1);
  std::vector<double> b(j.half + 1);
  const std::vector<float> weights = band_weights(j);
  auto* in = reinterpret_cast<float*>(fft.input());
  const auto half = static_cast<int64_t>(j.half);
  for (uint64_t c = j.col_start; c < j.col_end; c += 2) {
    const bool second = c + 1 < j.col_end;
    const int64_t first_a = column_centre(j, c) - half;
    const int64_t first_b = second ? column_centre(j, c + 1) - half : 0;
    if (second && inside(j, first_a) && inside(j, first_b)) {
      load_frames(j, first_a, first_b, in);
    } else {
      load_frame(j, first_a, in, 0);
      if (second) {
        load_frame(j, first_b, in, 1);
      } else {
        for (uint64_t i = 0; i < j.fft_size; ++i) in[2 * i + 1] = 0.0f;
      }
    }
    fft.run();
    separate(j, fft.output(), a.data(), b.data());
    paint_column(j, a.data(), weights, sink, c - j.col_start);
    if (second) paint_column(j, b.data(), weights, sink, c + 1 - j.col_start);
  }
}

}  // namespace

ColumnPixels render_spectrogram_columns(const SpectrogramJob& job) {
  ColumnPixels out{job.col_start, std::vector<Rgba>((job.col_end - job.col_start) * job.rows, kSpectrumBlack)};
  render_into(job, {out.pixels.data(), job.rows, 1});
  return out;
}

SpectrogramJob SpectrogramSetup::job(ColumnRange range) const {
  SpectrogramJob j = base;
  j.mono = mono ? mono->data() : nullptr;
  j.mono_len = mono ? mono->size() : 0;
  j.window = window.data();
  j.bands = bands.data();
  j.palette = palette.data();
  j.col_start = range.start;
  j.col_end = range.end;
  return j;
}

SpectrogramSetup spectrogram_setup(const SpectrogramRequest& rq) {
  SpectrogramSetup s;
  s.size = rq.size;
  s.mono = rq.mono;
  s.empty = !rq.mono || rq.mono->empty() || rq.view_end <= rq.view_start;
  if (s.empty) return s;

  const uint64_t n = spectrum_fft_size(rq.bands);
  s.window = hann_window(n);
  float window_sum = 0.0f;
  for (float w : s.window) window_sum += w;
  s.bands = spectrum_bands(rq.size.rows, rq.rate, n, rq.natural_scale);
  s.palette = spectrum_palette(rq.gradient);

  SpectrogramJob& b = s.base;
  b.rows = rq.size.rows;
  b.fft_size = n;
  b.half = n / 2;
  b.view_start = rq.view_start;
  b.columns = rq.size.columns;
  b.span = static_cast<float>(rq.view_end - rq.view_start);
  b.mag_scale = 2.0f / window_sum;
  b.bin_hz = static_cast<float>(rq.rate) / 2.0f / static_cast<float>(b.half);
  b.levels = &level_index_table(rq.enhanced);
  b.square_levels = &square_level_index_table(rq.enhanced, b.mag_scale);
  b.weight = rq.natural_weight;
  return s;
}

void render_spectrogram(const SpectrogramSetup& setup, ThreadPool& pool, SpectrogramImage& image) {
  const SpectrumImageSize size = setup.size;
  image.width = size.columns;
  image.height = size.rows;
  image.pixels.resize(size.columns * size.rows);
  if (setup.empty) {
    std::fill(image.pixels.begin(), image.pixels.end(), kSpectrumBlack);
    return;
  }
  // Each worker writes every pixel of its own columns of the image's rows;
  // no two ranges share a pixel, and the run returns only when all are done.
  const std::vector<ColumnRange> ranges = spectrum_column_ranges(size.columns, pool.threads());
  pool.run(static_cast<unsigned>(ranges.size()), [&](unsigned k) {
    const SpectrogramJob job = setup.job(ranges[k]);
    const PixelSink sink{image.pixels.data() + job.col_start, 1, image.width};
    try {
      render_into(job, sink);
    } catch (const std::bad_alloc&) {
      // Out of memory for the transform: these columns stay black this time.
      for (uint64_t r = 0; r < job.rows; ++r) {
        for (uint64_t c = 0; c < job.col_end - job.col_start; ++c) sink.at(c, r) = kSpectrumBlack;
      }
    }
  });
}

SpectrogramImage render_spectrogram(const SpectrogramSetup& setup, ThreadPool& pool) {
  SpectrogramImage image;
  render_spectrogram(setup, pool, image);
  return image;
}

SpectrogramImage render_spectrogram(const SpectrogramRequest& request, ThreadPool& pool) {
  return render_spectrogram(spectrogram_setup(request), pool);
}

}  // namespace korvane
