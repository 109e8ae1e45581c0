// Tempo detection side by side with aubio's tempo tracker: accuracy on drum
// loops made in code at ten tempi, and the time for three minutes of stereo.
#include <aubio/aubio.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../tests/bpm/test_signals.h"
#include "bpm/tempo_detect.h"
#include "doc/buffer_ops.h"
#include "ratio_main.h"

namespace {

using korvane::ChannelBuffers;

constexpr uint32_t kRate = 44100;
// Each aubio_tempo_do call takes kAubioHop new samples, so the analysis windows overlap by half.
constexpr uint32_t kAubioWindow = 1024;
constexpr uint32_t kAubioHop = 512;

// aubio's own tempo estimate after it has heard the whole buffer.
float aubio_bpm(const std::vector<float>& mono, uint32_t rate) {
  aubio_tempo_t* tempo = new_aubio_tempo("default", kAubioWindow, kAubioHop, rate);
  fvec_t* in = new_fvec(kAubioHop);
  fvec_t* out = new_fvec(2);
  // Only whole hops are fed, and a tail shorter than a hop is dropped. For 1000 samples, the hop
  // at 0 runs because 512 <= 1000, but the next would need 1024, so the last 488 samples go
  // unheard.
  for (size_t at = 0; at + kAubioHop <= mono.size(); at += kAubioHop) {
    std::copy(mono.begin() + static_cast<long>(at), mono.begin() + static_cast<long>(at + kAubioHop), in->data);
    aubio_tempo_do(tempo, in, out);
  }
  // This is read once, after every hop has gone in, so it is the tracker's final estimate rather
  // than a running one.
  const float bpm = aubio_tempo_get_bpm(tempo);
  // The vectors and the tracker are freed in reverse order of creation.
  del_fvec(out);
  del_fvec(in);
  del_aubio_tempo(tempo);
  return bpm;
}

float our_bpm(const std::vector<float>& mono, uint32_t rate) {
  const korvane::DetectedTempo t = korvane::detect_bpm(mono, rate);
  // A loop with no detected tempo reports 0. Its error then equals the tempo itself, so it can
  // never count as close.
  return t.kind == korvane::TempoKind::None ? 0.0f : t.bpm;
}

// Ten tempi from 70 to 180 BPM, eight bars each.
void drum_loop_accuracy(benchmark::State& state) {
  const double tempi[] = {70, 82, 94, 106, 118, 131, 143, 155, 167, 180};
  int ours_close = 0, aubio_close = 0;
  for (auto _ : state) {
    // The counts are reset each pass, so the figures after the loop describe the last pass only,
    // out of ten loops.
    ours_close = aubio_close = 0;
    for (double bpm : tempi) {
      const std::vector<float> mono =
          korvane::mix_to_mono(korvane::test_signals::drum_loop(bpm, kRate, 8, 2, static_cast<uint32_t>(bpm)));
      const double ours = std::abs(our_bpm(mono, kRate) - bpm);
      const double theirs = std::abs(aubio_bpm(mono, kRate) - bpm);
      // The bool adds 1 when the error is at most 0.5 BPM, inclusive.
      ours_close += ours <= 0.5;
      aubio_close += theirs <= 0.5;
      char name[64];
      // %g prints whole tempi without decimals, as in "bpm_error_70/ours", which fits the 64 bytes
      // easily.
      std::snprintf(name, sizeof name, "bpm_error_%g/ours", bpm);
      report_figure(name, ours);
      std::snprintf(name, sizeof name, "bpm_error_%g/aubio", bpm);
      report_figure(name, theirs);
    }
  }
  report_figure("loops_within_0.5bpm/ours", ours_close);
  report_figure("loops_within_0.5bpm/aubio", aubio_close);
}
BENCHMARK(drum_loop_accuracy)->Iterations(1)->Unit(benchmark::kMillisecond);

// The function-local static builds the audio on the first call only. Both three-minute benchmarks
// share it, and it is built before their timed loops start.
const ChannelBuffers& three_minutes_stereo() {
  // 96 bars at 128 BPM is exactly three minutes.
  static const ChannelBuffers audio = korvane::test_signals::drum_loop(128.0, kRate, 96, 2, 3);
  return audio;
}

void detect_bpm_3min_stereo_ours(benchmark::State& state) {
  const ChannelBuffers& audio = three_minutes_stereo();
  // Mixing to mono sits inside the timed loop on both sides, so the two timings include the same
  // mixing cost.
  for (auto _ : state) benchmark::DoNotOptimize(our_bpm(korvane::mix_to_mono(audio), kRate));
}
BENCHMARK(detect_bpm_3min_stereo_ours)->Name("detect_bpm_3min_stereo/ours")->Unit(benchmark::kMillisecond);

void detect_bpm_3min_stereo_base(benchmark::State& state) {
  const ChannelBuffers& audio = three_minutes_stereo();
  for (auto _ : state) benchmark::DoNotOptimize(aubio_bpm(korvane::mix_to_mono(audio), kRate));
}
BENCHMARK(detect_bpm_3min_stereo_base)->Name("detect_bpm_3min_stereo/base")->Unit(benchmark::kMillisecond);

}  // namespace
