// Audio edits through the whole edit frame (undo snapshot, copy on write,
// body, hand-over to the engine) on one hour of stereo audio at 48 kHz,
// against one memcpy of the same audio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "app/commands/audio_edits.h"
#include "app/dialogs/document_dialogs.h"
#include "doc/buffer_ops.h"
#include "hour_window.h"
#include "ratio_main.h"

namespace korvane {
namespace {

constexpr uint64_t kFrames = kHourFrames;

// One window holding the hour, shared by the benchmarks of this program.
AppState& window() {
  static AppState* app = new_hour_window();
  return *app;
}

// `copies` memcpys of the document's audio per iteration.
void BM_memcpy(benchmark::State& state, int copies) {
  const auto& src = window().doc->channels;
  ChannelBuffers dst(src.size(), std::vector<float>(kFrames));
  for (auto _ : state) {
    for (int k = 0; k < copies; ++k)
      for (size_t c = 0; c < src.size(); ++c) std::memcpy(dst[c].data(), src[c].data(), kFrames * sizeof(float));
    benchmark::DoNotOptimize(dst[0].data());
    benchmark::ClobberMemory();
  }
}

template <class Edit>
void run(benchmark::State& state, Edit edit) {
  AppState& app = window();
  // Steady state: the history has dropped documents whose memory is reused.
  edit(app);
  edit(app);
  for (auto _ : state) {
    edit(app);
    benchmark::DoNotOptimize(app.doc.get());
  }
  app.undo_stack.clear();
}

void BM_normalize(benchmark::State& s) { run(s, [](AppState& a) { edit_normalize(a, 0, kFrames); }); }
void BM_fade_in(benchmark::State& s) { run(s, [](AppState& a) { edit_fade_in(a, 0, kFrames); }); }
// The Amp dialog's Apply over the whole hour, whose new audio is scaled
// while it is copied, against one memcpy of the hour. The machine may be
// shared and its memory bandwidth swings from second to second: an Apply
// and a memcpy take turns, and each side reports its median.
struct AmpTimes {
  double apply = 0;
  double copy = 0;
};

double seconds_of(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

const AmpTimes& amp_times() {
  static const AmpTimes times = [] {
    AppState& app = window();
    app.selection.reset();
    const auto& src = app.doc->channels;
    ChannelBuffers dst(src.size(), std::vector<float>(kFrames));
    std::vector<double> applies, copies;
    // The first two turns only settle: the history then drops documents
    // whose memory is reused.
    for (int turn = 0; turn < 11; ++turn) {
      const double copy = seconds_of([&] {
        for (size_t c = 0; c < src.size(); ++c) std::memcpy(dst[c].data(), src[c].data(), kFrames * sizeof(float));
        benchmark::DoNotOptimize(dst[0].data());
        benchmark::ClobberMemory();
      });
      const double apply = seconds_of([&] { apply_amp(app, Dialog::Amp{1.0f, turn % 2 ? 0.999f : 1.001f, 1.0f}); });
      if (turn < 2) continue;
      applies.push_back(apply);
      copies.push_back(copy);
    }
    app.undo_stack.clear();
    return AmpTimes{median(applies), median(copies)};
  }();
  return times;
}

void BM_amp(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(amp_times().apply);
}
void BM_amp_base(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(amp_times().copy);
}
void BM_reverse_polarity(benchmark::State& s) { run(s, [](AppState& a) { edit_reverse_polarity(a, 0, kFrames); }); }
// Cut then paste the same second back, so the length stays an hour.
void BM_cut(benchmark::State& s) {
  run(s, [](AppState& a) {
    a.clipboard = copy_audio_range(a.doc->channels, kFrames / 2, kFrames / 2 + 48'000);
    edit_cut(a, kFrames / 2, kFrames / 2 + 48'000, true);
    edit_paste_insert(a, kFrames / 2, *a.clipboard, true);
  });
}

BENCHMARK_CAPTURE(BM_memcpy, one, 1)->Name("normalize/base")->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_normalize)->Name("normalize/ours")->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK_CAPTURE(BM_memcpy, one, 1)->Name("fade_in/base")->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_fade_in)->Name("fade_in/ours")->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_amp_base)->Name("amp_apply/base")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_amp)->Name("amp_apply/ours")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_memcpy, one, 1)->Name("reverse_polarity/base")->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_reverse_polarity)->Name("reverse_polarity/ours")->Unit(benchmark::kMillisecond)->Iterations(4);
// Two edits per iteration against two memcpys.
BENCHMARK_CAPTURE(BM_memcpy, two, 2)->Name("cut_and_paste_insert/base")->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_cut)->Name("cut_and_paste_insert/ours")->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace
}  // namespace korvane
