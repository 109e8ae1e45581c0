// A whole spectrogram image of 1,100 × 400 pixels at 1,024 bands: 550
// transforms of 2,048 points (two columns share one), with the window, the
// magnitudes, the bands and the colours around them. The baseline is raw
// FFTW running the same 550 transforms on one thread, its plan made once.
// Ours runs once with the window's worker count and once with one worker.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bpm/fft.h"
#include "doc/thread_pool.h"
#include "ratio_main.h"
#include "spectrum/spectrogram_render.h"

namespace {

using namespace korvane;

constexpr uint32_t kRate = 44'100;
constexpr uint64_t kColumns = 1100;
constexpr uint64_t kRows = 400;
constexpr uint64_t kBands = 1024;
constexpr uint64_t kTransforms = kColumns / 2;

// Ten seconds of music-like audio: a few partials under an envelope, noise.
std::shared_ptr<const std::vector<float>> audio() {
  static auto mix = [] {
    auto m = std::make_shared<std::vector<float>>(10 * kRate);
    uint32_t lcg = 99;
    for (size_t s = 0; s < m->size(); ++s) {
      lcg = lcg * 1664525u + 1013904223u;
      const double t = static_cast<double>(s) / kRate;
      const double env = 0.3 + 0.3 * std::sin(0.7 * t);
      (*m)[s] = static_cast<float>(env * (std::sin(2 * M_PI * 220 * t) + 0.5 * std::sin(2 * M_PI * 1375 * t)) +
                                   0.05 * (static_cast<double>(lcg >> 8) / 16777216.0 - 0.5));
    }
    return std::shared_ptr<const std::vector<float>>(std::move(m));
  }();
  return mix;
}

SpectrogramRequest request() {
  SpectrogramRequest rq;
  rq.mono = audio();
  rq.rate = kRate;
  rq.view_start = 0;
  rq.view_end = rq.mono->size();
  rq.size = {kColumns, kRows};
  rq.bands = kBands;
  return rq;
}

// As the window does: the setup made for the render, the image's memory
// kept from the one before.
void ours(benchmark::State& state, unsigned workers) {
  ThreadPool pool(workers);
  const SpectrogramRequest rq = request();
  SpectrogramImage image;
  render_spectrogram(spectrogram_setup(rq), pool, image);  // workers started
  for (auto _ : state) {
    render_spectrogram(spectrogram_setup(rq), pool, image);
    benchmark::DoNotOptimize(image.pixels.data());
  }
}

void raw_fftw(benchmark::State& state) {
  const size_t n = 2 * kBands;
  auto* in = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * n));
  auto* out = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * n));
  fftwf_plan plan;
  {
    std::lock_guard<std::mutex> lock(fftw_planner_lock());
    plan = fftwf_plan_dft_1d(static_cast<int>(n), in, out, FFTW_FORWARD, FFTW_ESTIMATE);
  }
  const std::vector<float>& mono = *audio();
  for (size_t i = 0; i < n; ++i) {
    in[i][0] = mono[i];
    in[i][1] = mono[n + i];
  }
  for (auto _ : state) {
    for (uint64_t k = 0; k < kTransforms; ++k) {
      fftwf_execute(plan);
      benchmark::DoNotOptimize(out[k % n][0]);
    }
  }
  {
    std::lock_guard<std::mutex> lock(fftw_planner_lock());
    fftwf_destroy_plan(plan);
  }
  fftwf_free(out);
  fftwf_free(in);
}

int register_all() {
  const unsigned p = ThreadPool::default_threads();
  report_figure("spectrogram_workers", p);
  const std::string many = "spectrogram_" + std::to_string(p) + "_workers";
  benchmark::RegisterBenchmark((many + "/ours").c_str(), [p](benchmark::State& s) {
    ours(s, p);
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((many + "/base").c_str(), raw_fftw)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("spectrogram_1_worker/ours", [](benchmark::State& s) {
    ours(s, 1);
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("spectrogram_1_worker/base", raw_fftw)->Unit(benchmark::kMillisecond);
  return 0;
}
const int registered = register_all();

}  // namespace
